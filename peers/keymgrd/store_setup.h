// Opening the state directory's database at start: made afresh when there is none, or
// from an earlier state file, which is then kept beside it renamed.
#pragma once

#include <string>

#include "key_store.h"

namespace vorn::keymgr {

// The earlier state file once its contents are in the database.
std::string migrated_state_file(const std::string& directory);

// Opens store (its directory already trusted); false with the error naming the file.
bool open_store(KeyStore& store, std::string& error);

} // namespace vorn::keymgr
