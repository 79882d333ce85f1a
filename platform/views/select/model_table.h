// The table of the window model that the view selection hands a view module.
#pragma once

#include "view_module.h"

namespace vorn::views {

const ModelAccess& model_table();

} // namespace vorn::views
