/*
 * Wipes a text's whole allocated capacity with zeroes, then empties it.
 */
#include "user/wiping.h"

#include <string.h>

namespace vorn::user {

void wipe_text(Text& text) {
    ::explicit_bzero(text.data(), text.capacity());
    text.clear();
}

} // namespace vorn::user
