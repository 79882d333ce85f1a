// The module's view as the loader receives it: the view's calls as C functions, each
// turning plain data back into the module's own C++ and keeping every exception inside.
#pragma once

#include "view_module.h"

namespace vorn::user {
class View;
}

namespace vorn::views::gtk {

// The table for a view the module made; its destroy deletes the view.
ViewModuleTable view_table(user::View* view);

} // namespace vorn::views::gtk
