#include "floor_import.h"

#include <vector>

#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <sqlite3.h>

#include "bench.h"

namespace bench {

namespace {

const char kSchema[] =
    "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA secure_delete=ON;"
    "CREATE TABLE entries(nsid INTEGER NOT NULL, node BLOB NOT NULL, kind INTEGER NOT NULL,"
    " data BLOB NOT NULL, seal BLOB NOT NULL, PRIMARY KEY(nsid, node)) WITHOUT ROWID;"
    "CREATE TABLE attributes(nsid INTEGER NOT NULL, node BLOB NOT NULL,"
    " position INTEGER NOT NULL, name TEXT NOT NULL, value TEXT NOT NULL,"
    " PRIMARY KEY(nsid, node, position)) WITHOUT ROWID;";

std::vector<std::string> pem_blocks(const std::string& bundle) {
    const std::string end = "-----END CERTIFICATE-----";
    std::vector<std::string> blocks;
    for (std::size_t at = 0, stop; (stop = bundle.find(end, at)) != std::string::npos;
         at = stop + end.size()) {
        blocks.push_back(bundle.substr(at, stop + end.size() - at));
    }
    return blocks;
}

// The rows a certificate becomes: its DER and address, and attributes of its fields.
struct Rows {
    std::string der;
    std::string address;
    std::vector<std::pair<std::string, std::string>> attributes;
};

Rows parse(const std::string& pem) {
    Rows rows;
    gnutls_x509_crt_t crt = nullptr;
    gnutls_x509_crt_init(&crt);
    gnutls_datum_t in{reinterpret_cast<unsigned char*>(const_cast<char*>(pem.data())),
                      static_cast<unsigned>(pem.size())};
    gnutls_x509_crt_import(crt, &in, GNUTLS_X509_FMT_PEM);
    gnutls_datum_t der{};
    gnutls_x509_crt_export2(crt, GNUTLS_X509_FMT_DER, &der);
    rows.der.assign(reinterpret_cast<const char*>(der.data), der.size);
    gnutls_free(der.data);
    char text[256];
    std::size_t size = sizeof text;
    unsigned critical = 0;
    gnutls_x509_crt_get_subject_alt_name(crt, 0, text, &size, &critical);
    rows.address.assign(text, size);
    for (const char* name : {"DESCRIPTION", "SUBJECT", "ISSUER", "SERIAL", "NOT BEFORE",
                             "NOT AFTER", "KEY ALGORITHM", "KEY SIZE", "SIGNATURE"}) {
        size = sizeof text;
        gnutls_x509_crt_get_dn(crt, text, &size);
        rows.attributes.emplace_back(name, std::string(text, size));
    }
    gnutls_x509_crt_deinit(crt);
    return rows;
}

void insert(sqlite3_stmt* entry, sqlite3_stmt* attribute, const Rows& rows) {
    const std::string seal(40, 's');
    sqlite3_bind_blob(entry, 1, rows.address.data(), static_cast<int>(rows.address.size()),
                      SQLITE_STATIC);
    sqlite3_bind_blob(entry, 2, rows.der.data(), static_cast<int>(rows.der.size()), SQLITE_STATIC);
    sqlite3_bind_blob(entry, 3, seal.data(), static_cast<int>(seal.size()), SQLITE_STATIC);
    sqlite3_step(entry);
    sqlite3_reset(entry);
    int position = 0;
    for (const auto& [name, value] : rows.attributes) {
        sqlite3_bind_blob(attribute, 1, rows.address.data(), static_cast<int>(rows.address.size()),
                          SQLITE_STATIC);
        sqlite3_bind_int(attribute, 2, position++);
        sqlite3_bind_text(attribute, 3, name.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(attribute, 4, value.c_str(), -1, SQLITE_STATIC);
        sqlite3_step(attribute);
        sqlite3_reset(attribute);
    }
}

} // namespace

double floor_import_ns(const std::string& bundle, const std::string& directory, int batch) {
    const double start = now_ns();
    sqlite3* db = nullptr;
    sqlite3_open((directory + "/floor.db").c_str(), &db);
    sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
    sqlite3_stmt* entry = nullptr;
    sqlite3_stmt* attribute = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO entries VALUES(1, ?1, 1, ?2, ?3)", -1, &entry, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO attributes VALUES(1, ?1, ?2, ?3, ?4)", -1, &attribute,
                       nullptr);
    const std::vector<std::string> blocks = pem_blocks(bundle);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (i % static_cast<std::size_t>(batch) == 0) {
            sqlite3_exec(db, i == 0 ? "BEGIN" : "COMMIT; BEGIN", nullptr, nullptr, nullptr);
        }
        insert(entry, attribute, parse(blocks[i]));
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(entry);
    sqlite3_finalize(attribute);
    sqlite3_close(db);
    return now_ns() - start;
}

} // namespace bench
