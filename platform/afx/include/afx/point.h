// A point in client pixels.
#pragma once

#include <winuser.h>

struct CPoint : POINT {
    CPoint() : POINT{0, 0} {}
    CPoint(int xValue, int yValue) : POINT{xValue, yValue} {}
};
