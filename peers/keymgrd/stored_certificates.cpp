#include "stored_certificates.h"

#include <algorithm>
#include <set>

#include "certificate_names.h"
#include "der_reader.h"
#include "entry_import.h"

namespace vorn::keymgr {

namespace {

// Certificates described in one transaction at start.
constexpr std::size_t kDescribeBatch = 256;
// Links followed up from a certificate, as the verification itself follows them.
constexpr std::size_t kMaxLinks = 16;
// Certificates of one subject taken as candidates, and candidates in all.
constexpr std::size_t kPerSubject = 8;
constexpr std::size_t kMaxIntermediates = 64;

const char kTextsMeta[] = "certificate texts";

struct Names {
    std::string issuer;
    std::string subject;
};

// The issuer's and the subject's name as the SUBJECT and ISSUER attributes hold them, read
// from the names alone: a whole certificate parsed for each one added cost more than storing
// it.
bool names_of(std::string_view der, Names& names) {
    std::string_view issuer;
    std::string_view subject;
    return x509::certificate_names_der(der, issuer, subject) &&
           x509::distinguished_name_text(issuer, names.issuer) &&
           x509::distinguished_name_text(subject, names.subject);
}

// One batch in one transaction; false when the store failed (nothing of it is kept).
bool describe_batch(KeyStore& store, const std::vector<Entry>& batch) {
    if (!store.begin()) {
        return false;
    }
    for (const Entry& entry : batch) {
        Imported imported;
        std::string error;
        if (!entry.unreadable.empty() || !import_entry(entry.data, imported, error)) {
            continue;
        }
        for (const Attribute& attribute : imported.attributes) {
            store.clear_failure();
            // Without a failure, the entry had no room left: it keeps its earlier text.
            if (!store.set_attribute(entry.nsid, entry.node, attribute.name, attribute.value) &&
                store.failure() != StoreFailure::none) {
                store.rollback();
                return false;
            }
        }
    }
    if (!store.commit()) {
        store.rollback();
        return false;
    }
    return true;
}

// The stored certificates named as der's issuer, new to found, to found and next. A
// self-issued certificate ends its chain; each issuer's name is looked up once.
void add_issuers(KeyStore& store, const std::string& der, std::string_view certificate,
                 std::set<std::string>& asked, std::vector<std::string>& found,
                 std::vector<std::string>& next) {
    Names names;
    if (!names_of(der, names) || names.issuer == names.subject ||
        !asked.insert(names.issuer).second) {
        return;
    }
    std::vector<std::string> issuers;
    store.certificates_with_subject(names.issuer, kPerSubject, issuers);
    for (std::string& issuer : issuers) {
        if (found.size() < kMaxIntermediates && issuer != certificate &&
            std::find(found.begin(), found.end(), issuer) == found.end()) {
            found.push_back(issuer);
            next.push_back(std::move(issuer));
        }
    }
}

} // namespace

bool redescribe_stored_certificates(KeyStore& store) {
    std::int64_t texts = 0;
    if (!store.meta_number(kTextsMeta, texts)) {
        return false;
    }
    if (texts >= kCertificateTexts) {
        return true;
    }
    std::vector<Entry> batch;
    EntryName last;
    const EntryName* after = nullptr;
    do {
        if (!store.page(after, kDescribeBatch, batch, KMI_KIND_CERTIFICATE) ||
            !describe_batch(store, batch)) {
            return false;
        }
        if (!batch.empty()) {
            last = {batch.back().nsid, batch.back().node};
            after = &last;
        }
    } while (batch.size() == kDescribeBatch);
    if (!store.begin()) {
        return false;
    }
    if (!store.set_meta_number(kTextsMeta, kCertificateTexts) || !store.commit()) {
        store.rollback();
        return false;
    }
    return true;
}

std::vector<std::string> stored_intermediates(KeyStore& store, std::string_view certificate) {
    std::vector<std::string> found;
    std::set<std::string> asked;
    std::vector<std::string> links{std::string(certificate)};
    for (std::size_t link = 0; link < kMaxLinks && !links.empty(); ++link) {
        std::vector<std::string> next;
        for (const std::string& der : links) {
            add_issuers(store, der, certificate, asked, found, next);
        }
        links = std::move(next);
    }
    return found;
}

std::vector<std::string_view> views_of(const std::vector<std::string>& texts) {
    return {texts.begin(), texts.end()};
}

void serve_trust(Entry& entry, std::string verdict) {
    if (verdict.empty()) {
        return;
    }
    for (Attribute& attribute : entry.attributes) {
        if (attribute.name == "TRUST") {
            attribute.value = std::move(verdict);
            return;
        }
    }
    // An entry full already is listed without it rather than beyond what a reply holds.
    if (entry.attributes.size() < kMaxEntryAttributes) {
        entry.attributes.push_back({"TRUST", std::move(verdict)});
    }
}

} // namespace vorn::keymgr
