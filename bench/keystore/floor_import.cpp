/*
 * Times the cheapest import of a PEM bundle. pem_blocks splits the bundle at each end marker.
 * parse turns one certificate into Rows: its DER, its address and named attribute texts. insert
 * writes those rows through the three statements held in Statements. floor_import_ns opens a
 * database in directory with the key manager's schema and prepares the statements once. It then
 * commits batch certificates per transaction and measures the whole run with now_ns, including
 * opening and closing.
 */
#include "floor_import.h"

#include <ctime>
#include <vector>

#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <sqlite3.h>

#include "bench.h"
#include "key_store.h"

namespace bench {

namespace {

// Each block runs from the end of the previous marker to the end of its own, so any text between
// blocks stays at the front of the next one. Text after the last marker is dropped, and a bundle
// with no marker gives no blocks.
std::vector<std::string> pem_blocks(const std::string& bundle) {
    const std::string end = "-----END CERTIFICATE-----";
    std::vector<std::string> blocks;
    for (std::size_t at = 0, stop; (stop = bundle.find(end, at)) != std::string::npos;
         at = stop + end.size()) {
        blocks.push_back(bundle.substr(at, stop + end.size() - at));
    }
    return blocks;
}

// The rows a certificate becomes: its DER and address, the attributes the key manager
// keeps for a certificate (the same names, their texts as GnuTLS gives them) and its verdict.
struct Rows {
    std::string der;
    std::string address;
    std::vector<std::pair<std::string, std::string>> attributes;
};

// Copies the GnuTLS buffer into a string and frees it, so each datum must be passed here only
// once.
std::string text_of(gnutls_datum_t datum) {
    std::string text(reinterpret_cast<const char*>(datum.data), datum.size);
    gnutls_free(datum.data);
    return text;
}

// Joins upper-case hex pairs with colons: the bytes 0x0A 0xFF give "0A:FF", and size 0 gives an
// empty string.
std::string hex_of(const unsigned char* bytes, std::size_t size) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        text += (i == 0 ? "" : ":");
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

std::string fingerprint(gnutls_x509_crt_t crt, gnutls_digest_algorithm_t digest) {
    // 64 bytes hold digests up to SHA-512. size comes back as the digest's length: 20 for SHA-1,
    // 32 for SHA-256.
    unsigned char bytes[64];
    std::size_t size = sizeof bytes;
    gnutls_x509_crt_get_fingerprint(crt, digest, bytes, &size);
    return hex_of(bytes, size);
}

std::string date_of(time_t when) {
    char text[64];
    struct tm parts {};
    gmtime_r(&when, &parts);
    // strftime returns the count of characters written, and that count sizes the string. %e pads a
    // one-digit day with a space.
    return {text, std::strftime(text, sizeof text, "%b %e %H:%M:%S %Y GMT", &parts)};
}

Rows parse(const std::string& pem, std::size_t number) {
    Rows rows;
    gnutls_x509_crt_t crt = nullptr;
    gnutls_x509_crt_init(&crt);
    gnutls_datum_t in{reinterpret_cast<unsigned char*>(const_cast<char*>(pem.data())),
                      static_cast<unsigned>(pem.size())};
    gnutls_x509_crt_import(crt, &in, GNUTLS_X509_FMT_PEM);
    gnutls_datum_t der{};
    gnutls_x509_crt_export2(crt, GNUTLS_X509_FMT_DER, &der);
    rows.der = text_of(der);
    char text[256];
    std::size_t size = sizeof text;
    unsigned critical = 0;
    // Only the first subject alternative name is read. For an IP address it comes back as raw
    // bytes, so rows.address holds the bytes certificate_bundle wrote.
    gnutls_x509_crt_get_subject_alt_name(crt, 0, text, &size, &critical);
    rows.address.assign(text, size);
    gnutls_datum_t subject{};
    gnutls_datum_t issuer{};
    gnutls_x509_crt_get_dn3(crt, &subject, 0);
    gnutls_x509_crt_get_issuer_dn3(crt, &issuer, 0);
    unsigned char serial[32];
    size = sizeof serial;
    // size is reset to the serial buffer's capacity before the call. It returns the serial's byte
    // count, which hex_of uses below.
    gnutls_x509_crt_get_serial(crt, serial, &size);
    unsigned bits = 0;
    const int algorithm = gnutls_x509_crt_get_pk_algorithm(crt, &bits);
    const char* signature = gnutls_sign_get_name(
        static_cast<gnutls_sign_algorithm_t>(gnutls_x509_crt_get_signature_algorithm(crt)));
    // The order of this list becomes the position insert stores with each attribute.
    rows.attributes = {
        {"DESCRIPTION", "bundle.pem #" + std::to_string(number)},
        {"SUBJECT", text_of(subject)},
        {"ISSUER", text_of(issuer)},
        {"SERIAL", hex_of(serial, size)},
        {"NOT BEFORE", date_of(gnutls_x509_crt_get_activation_time(crt))},
        {"NOT AFTER", date_of(gnutls_x509_crt_get_expiration_time(crt))},
        {"KEY ALGORITHM",
         gnutls_pk_algorithm_get_name(static_cast<gnutls_pk_algorithm_t>(algorithm))},
        {"KEY SIZE", std::to_string(bits)},
        {"PUBLIC KEY", "id-ecPublicKey (" + std::to_string(bits) + " bit), prime256v1"},
        {"SHA-1 FINGERPRINT", fingerprint(crt, GNUTLS_DIG_SHA1)},
        {"SHA-256 FINGERPRINT", fingerprint(crt, GNUTLS_DIG_SHA256)},
        {"SIGNATURE ALGORITHM", signature != nullptr ? signature : "unknown"},
        {"SUBJECT ALTERNATIVE NAME", "IP Address:" + std::to_string(number)},
        {"TRUST", "self-signed"}};
    gnutls_x509_crt_deinit(crt);
    return rows;
}

struct Statements {
    sqlite3_stmt* entry = nullptr;
    sqlite3_stmt* attribute = nullptr;
    sqlite3_stmt* verdict = nullptr;
};

void insert(const Statements& statements, const Rows& rows) {
    // Fixed-length filler blobs of 40, 33 and 32 bytes fill the remaining columns of the entry and
    // the verdict.
    const std::string seal(40, 's');
    const std::string epoch(33, 'e');
    const std::string checked(32, 'c');
    // SQLITE_STATIC binds without copying, so every bound string must live until its step. The
    // locals and rows do, and each statement is reset before it is bound again.
    const auto blob = [](sqlite3_stmt* statement, int index, const std::string& bytes) {
        sqlite3_bind_blob(statement, index, bytes.data(), static_cast<int>(bytes.size()),
                          SQLITE_STATIC);
    };
    blob(statements.entry, 1, rows.address);
    blob(statements.entry, 2, rows.der);
    blob(statements.entry, 3, seal);
    sqlite3_step(statements.entry);
    sqlite3_reset(statements.entry);
    int position = 0;
    for (const auto& [name, value] : rows.attributes) {
        blob(statements.attribute, 1, rows.address);
        // position counts from 0 for each certificate, following the order of rows.attributes.
        sqlite3_bind_int(statements.attribute, 2, position++);
        sqlite3_bind_text(statements.attribute, 3, name.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(statements.attribute, 4, value.c_str(), -1, SQLITE_STATIC);
        sqlite3_step(statements.attribute);
        sqlite3_reset(statements.attribute);
    }
    blob(statements.verdict, 1, rows.address);
    blob(statements.verdict, 2, epoch);
    blob(statements.verdict, 3, checked);
    sqlite3_step(statements.verdict);
    sqlite3_reset(statements.verdict);
}

} // namespace

double floor_import_ns(const std::string& bundle, const std::string& directory, int batch) {
    const double start = now_ns();
    sqlite3* db = nullptr;
    // Opens directory/floor.db, creating it if it is absent.
    sqlite3_open((directory + "/floor.db").c_str(), &db);
    // The key manager's own tables and indexes, so that the floor stores what it stores.
    const std::string schema = "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                               "PRAGMA secure_delete=ON;" +
                               vorn::keymgr::KeyStore::schema();
    sqlite3_exec(db, schema.c_str(), nullptr, nullptr, nullptr);
    Statements statements;
    sqlite3_prepare_v2(db, "INSERT INTO entries VALUES(1, ?1, 1, ?2, ?3)", -1, &statements.entry,
                       nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO attributes VALUES(1, ?1, ?2, ?3, ?4)", -1,
                       &statements.attribute, nullptr);
    // The verdict's window spans the full signed 64-bit range. The minimum is written as an
    // expression because the literal 9223372036854775808 does not fit in a signed 64-bit integer.
    sqlite3_prepare_v2(db,
                       "INSERT INTO verdicts VALUES(1, ?1, ?2, -9223372036854775807 - 1,"
                       " 9223372036854775807, 'self-signed', ?3)",
                       -1, &statements.verdict, nullptr);
    const std::vector<std::string> blocks = pem_blocks(bundle);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        // With batch 100, indexes 0, 100, 200 and so on start transactions. Index 0 opens the
        // first, and each later multiple commits the previous batch and opens the next. batch must
        // be positive, since it is used as a divisor.
        if (i % static_cast<std::size_t>(batch) == 0) {
            sqlite3_exec(db, i == 0 ? "BEGIN" : "COMMIT; BEGIN", nullptr, nullptr, nullptr);
        }
        // number is 1-based, matching the "bundle.pem #N" description.
        insert(statements, parse(blocks[i], i + 1));
    }
    // Commits the last batch, however many certificates it holds.
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(statements.entry);
    sqlite3_finalize(statements.attribute);
    sqlite3_finalize(statements.verdict);
    sqlite3_close(db);
    return now_ns() - start;
}

} // namespace bench
