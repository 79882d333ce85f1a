// The least an import of a bundle could cost: GnuTLS parses each certificate and SQLite
// takes the same rows in the same batches, in one process, with nothing between them.
#pragma once

#include <string>

namespace bench {

// Wall-clock nanoseconds to import bundle into a new database in directory, batch
// certificates to a transaction.
double floor_import_ns(const std::string& bundle, const std::string& directory, int batch);

} // namespace bench
