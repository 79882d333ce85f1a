/*
 * Maps dialog geometry in pixels onto the terminal's character grid by way of dialog units. Pixels
 * convert to units at 4/6 across and 8/13 down, always rounded up. DialogGrid then picks how many
 * units one cell spans, so that the whole client area fits inside a centred frame with a one-cell
 * border. It converts rectangles to cells, and screen cells back to client points. beside_field
 * decides whether a label and a field share a line.
 */
#include "views/terminal_layout.h"

#include <algorithm>

namespace vorn::views {

namespace {

// The fewest dialog units one cell may span: 4 across and 8 down, so a small dialog is never
// stretched to fill the screen.
constexpr int kColumnDlu = 4;
constexpr int kRowDlu = 8;
// How far apart a label's end and its field's start may be, either way: two cells.
constexpr int kBesideDlu = 8;

// Ceiling division for non-negative values: rounded_up(10, 4) is 3.
int rounded_up(int value, int divisor) {
    return (value + divisor - 1) / divisor;
}

} // namespace

int pixels_to_dlu_x(int pixels) {
    // For example, 100 pixels across becomes ceil(400/6) = 67 units.
    return rounded_up(pixels * 4, 6);
}

int pixels_to_dlu_y(int pixels) {
    // For example, 100 pixels down becomes ceil(800/13) = 62 units.
    return rounded_up(pixels * 8, 13);
}

DialogGrid::DialogGrid(const RECT& client, int screenColumns, int screenRows) {
    const int width = std::max(1, pixels_to_dlu_x(static_cast<int>(client.right)));
    const int height = std::max(1, pixels_to_dlu_y(static_cast<int>(client.bottom)));
    // Two cells of frame each way.
    const int roomColumns = std::max(1, screenColumns - 2);
    const int roomRows = std::max(1, screenRows - 2);
    // Units per cell are chosen so the client fits the room. A 300-unit-wide client on an
    // 80-column screen has 78 columns of room, giving ceil(300/78) = 4 units per column. It then
    // takes ceil(300/4) = 75 columns, plus 2 for the frame.
    m_dluPerColumn = std::max(kColumnDlu, rounded_up(width, roomColumns));
    m_dluPerRow = std::max(kRowDlu, rounded_up(height, roomRows));
    m_frame.width = rounded_up(width, m_dluPerColumn) + 2;
    m_frame.height = rounded_up(height, m_dluPerRow) + 2;
    // Centred on the screen, and pinned at 0 when the frame is wider or taller than the screen.
    m_frame.column = std::max(0, (screenColumns - m_frame.width) / 2);
    m_frame.row = std::max(0, (screenRows - m_frame.height) / 2);
}

bool beside_field(const RECT& label, const RECT& field) {
    const int labelTop = pixels_to_dlu_y(static_cast<int>(label.top));
    const int labelBottom = pixels_to_dlu_y(static_cast<int>(label.bottom));
    const int fieldTop = pixels_to_dlu_y(static_cast<int>(field.top));
    const int fieldBottom = pixels_to_dlu_y(static_cast<int>(field.bottom));
    const int gap = pixels_to_dlu_x(static_cast<int>(field.left)) -
                    pixels_to_dlu_x(static_cast<int>(label.right));
    // The two must overlap vertically in dialog units, and the label must start left of the field.
    // The gap from the label's right edge to the field's left edge may be up to 8 units either
    // way, so rectangles that overlap slightly still count.
    return labelTop < fieldBottom && fieldTop < labelBottom && label.left < field.left &&
           gap >= -kBesideDlu && gap <= kBesideDlu;
}

Cells DialogGrid::cells_of(const RECT& rect) const {
    const int left = pixels_to_dlu_x(static_cast<int>(rect.left));
    const int top = pixels_to_dlu_y(static_cast<int>(rect.top));
    const int right = pixels_to_dlu_x(static_cast<int>(rect.right));
    const int bottom = pixels_to_dlu_y(static_cast<int>(rect.bottom));
    Cells cells;
    // Starts and ends both round down to a cell. Width and height are at least one cell, even for
    // a rectangle smaller than a cell.
    cells.column = left / m_dluPerColumn;
    cells.row = top / m_dluPerRow;
    cells.width = std::max(1, right / m_dluPerColumn - cells.column);
    cells.height = std::max(1, bottom / m_dluPerRow - cells.row);
    return cells;
}

POINT DialogGrid::client_point(int column, int row) const {
    // Aims at the middle of the cell, then converts back to pixels with the inverse ratios, 6/4
    // across and 13/8 down.
    const int x = column * m_dluPerColumn + m_dluPerColumn / 2;
    const int y = row * m_dluPerRow + m_dluPerRow / 2;
    return POINT{x * 6 / 4, y * 13 / 8};
}

bool DialogGrid::to_client(int screenColumn, int screenRow, int& column, int& row) const {
    // Removes the frame's origin and its one-cell border. The result is true only for a cell
    // inside the frame's interior, which is width-2 by height-2 cells.
    column = screenColumn - m_frame.column - 1;
    row = screenRow - m_frame.row - 1;
    return column >= 0 && row >= 0 && column < m_frame.width - 2 && row < m_frame.height - 2;
}

} // namespace vorn::views
