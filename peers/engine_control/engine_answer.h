// The engine's answer to one request, read from its socket up to the empty line that ends
// it: "key=value" lines, the last of them "errno=N". The answer to "get" begins with the
// engine's private key: every byte is received into memory for secrets, each line is parsed
// there and wiped once read, and the private_key line's value is never copied out.
#pragma once

#include <string>
#include <vector>

#include "vorn/engine_control.h"

namespace vorn::engine {

// Reads one answer from fd within timeoutMs. peers receives the peers and their counters
// a "get" answer lists (none for a "set"). True when the answer ended with "errno=0";
// otherwise false with why (the engine's error number, a malformed line, no answer in
// time), and peers empty.
bool read_engine_answer(int fd, int timeoutMs, std::vector<EnginePeer>& peers, std::string& why);

} // namespace vorn::engine
