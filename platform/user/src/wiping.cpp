#include "user/wiping.h"

namespace vorn::user {

void wipe_text(Text& text) {
    SecureZeroMemory(text.data(), text.capacity());
    text.clear();
}

} // namespace vorn::user
