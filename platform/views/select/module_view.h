// A view served by a loadable module, held as the model holds any view: each call goes
// to the module as plain data through the table the module filled in.
#pragma once

#include <memory>

#include "user/view.h"
#include "view_module.h"

namespace vorn::views {

// The table must come from a module that was checked to serve this version.
std::unique_ptr<user::View> make_module_view(const ViewModuleTable& table);

} // namespace vorn::views
