#include "terminal_keys.h"

namespace vorn::views {

namespace {

struct KeyPair {
    TermKey terminal;
    user::Key model;
};

constexpr KeyPair kKeys[] = {
    {TermKey::enter, user::Key::enter},
    {TermKey::escape, user::Key::escape},
    {TermKey::tab, user::Key::tab},
    {TermKey::shift_tab, user::Key::shift_tab},
    {TermKey::f1, user::Key::f1},
    {TermKey::alt_letter, user::Key::alt_letter},
    {TermKey::up, user::Key::up},
    {TermKey::down, user::Key::down},
    {TermKey::left, user::Key::left},
    {TermKey::right, user::Key::right},
    {TermKey::home, user::Key::home},
    {TermKey::end, user::Key::end},
    {TermKey::backspace, user::Key::backspace},
    {TermKey::del, user::Key::del},
};

} // namespace

std::optional<user::Key> model_key(TermKey key) {
    for (const KeyPair& pair : kKeys) {
        if (pair.terminal == key) {
            return pair.model;
        }
    }
    return std::nullopt;
}

} // namespace vorn::views
