// A view module of a later version than the loader's: it takes the model's table and
// answers with a view table the loader must not use.
#include "view_module.h"

namespace {

void never(void*) {}

} // namespace

extern "C" __attribute__((visibility("default"))) bool
vorn_create_view_module(const vorn::views::ModelAccess*, vorn::views::ViewModuleTable* out, char*,
                        std::size_t) {
    *out = vorn::views::ViewModuleTable{};
    out->version = vorn::views::kModelAccessVersion + 1;
    out->size = sizeof(vorn::views::ViewModuleTable) + sizeof(void*);
    out->destroy = never;
    return true;
}
