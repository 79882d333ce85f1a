/*
 * Reads and writes rows of the store's verdicts table, keyed by nsid and node, through the store's
 * prepared statements. A write is conditional on the entry still holding the certificate the
 * verdict was judged for.
 */
#include "verdict_cache.h"

#include <sqlite3.h>

namespace vorn::keymgr {

std::optional<KeptVerdict> kept_verdict_of(KeyStore& store, std::uint8_t nsid,
                                           std::string_view node) {
    Statement row = store.database().prepare("SELECT epoch, since, until, verdict, checked FROM "
                                             "verdicts WHERE nsid = ?1 AND node = ?2");
    row.bind(1, static_cast<std::int64_t>(nsid)).bind(2, node);
    // No row and a failed step both give nothing, so the certificate is judged anew.
    if (row.step() != SQLITE_ROW) {
        return std::nullopt;
    }
    return KeptVerdict{row.bytes(0), row.integer(1), row.integer(2), row.bytes(3), row.bytes(4)};
}

bool keep_verdict(KeyStore& store, std::uint8_t nsid, std::string_view node,
                  std::string_view certificate, const KeptVerdict& kept) {
    Database& db = store.database();
    // When no entry holds ?8 the SELECT yields no row and nothing is written, yet the step still
    // ends with SQLITE_DONE and the call returns true.
    Statement row = db.prepare(
        "INSERT OR REPLACE INTO verdicts(nsid, node, epoch, since, until, verdict, checked) "
        "SELECT ?1, ?2, ?3, ?4, ?5, ?6, ?7 WHERE EXISTS (SELECT 1 FROM entries WHERE nsid = ?1 "
        "AND node = ?2 AND data = ?8)");
    row.bind(1, static_cast<std::int64_t>(nsid)).bind(2, node).bind(3, kept.epoch);
    row.bind(4, kept.since).bind(5, kept.until).bind_text(6, kept.verdict).bind(7, kept.check);
    row.bind(8, certificate);
    return row.step() == SQLITE_DONE || db.fail();
}

} // namespace vorn::keymgr
