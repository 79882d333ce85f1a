// Certificates made in-process with GnuTLS for the bench: self-signed, P-256, fast enough
// to make ten thousand.
#pragma once

#include <string>
#include <vector>

namespace bench {

// One certificate naming no address, as DER.
std::string anonymous_certificate_der();
// count certificates, the Nth naming 10.X.Y.Z for N, as one PEM bundle.
std::string certificate_bundle(int count);

} // namespace bench
