/*
 * Picks the view that shows dialogs, built by the registered factory from the VORN_UI environment
 * setting. The choice is cached together with the setting it was made for and rebuilt when the
 * setting changes. While any modal is open the cached view is kept regardless. The setting "none",
 * or no factory, gives no view.
 */
#include <cstdlib>
#include <memory>
#include <string>

#include "user/modal.h"
#include "user/view.h"

namespace vorn::user {

namespace {

struct ViewChoice {
    ViewFactory factory = nullptr;
    std::unique_ptr<View> view;
    std::string chosenWith;
    bool chosen = false;
};

ViewChoice& view_choice() {
    static ViewChoice s_choice;
    return s_choice;
}

} // namespace

void register_view_factory(ViewFactory factory) {
    ViewChoice& choice = view_choice();
    // A new factory drops the current view, so the next current_view builds one with it.
    choice.view.reset();
    choice.chosen = false;
    choice.factory = factory;
}

void withdraw_view_factory(ViewFactory factory) {
    // Only the factory in use is withdrawn, so withdrawing an older one leaves the current choice
    // alone.
    if (view_choice().factory == factory) {
        register_view_factory(nullptr);
    }
}

View* current_view() {
    ViewChoice& current = view_choice();
    const char* setting = std::getenv("VORN_UI");
    const std::string choice = setting ? setting : "";
    // A view is never swapped while a dialog or message box it shows is open.
    if ((current.chosen && choice == current.chosenWith) || innermost_modal()) {
        return current.view.get();
    }
    current.view.reset();
    current.chosen = true;
    current.chosenWith = choice;
    // A factory that returns null also leaves no view, but the choice still counts as made for
    // this setting.
    if (choice != "none" && current.factory != nullptr) {
        current.view.reset(current.factory(choice.c_str()));
    }
    return current.view.get();
}

} // namespace vorn::user
