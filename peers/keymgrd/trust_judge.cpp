/*
 * Keeps the trust anchors read from a directory and reads them anew on request or when the
 * directory's stat signature changes, calling back when the new anchors' digest differs. Kept
 * verdicts are tied to a trust epoch: the anchors' digest joined to a counter in the store's meta
 * numbers, which count_trust_change raises when may_issue says a change can affect other verdicts.
 * kept_verdict seals a verdict with a keyed BLAKE2b check over the certificate and the verdict's
 * fields, and still_holds serves it back only within its epoch and time span and with a matching
 * check.
 */
#include "trust_judge.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include <dirent.h>
#include <gnutls/x509.h>
#include <sodium.h>
#include <sys/stat.h>

#include "certificate_details.h"
#include "parsed_certificate.h"

namespace vorn::keymgr {

namespace {

const char kTrustChanges[] = "trust changes";

// What a file's replacement or change shows in: its inode, size and times.
std::string stat_signature(const struct stat& info) {
    // The inode shows a file replaced by rename, and ctime moves on any write or metadata change,
    // even one that sets mtime back.
    return std::to_string(info.st_ino) + "," + std::to_string(info.st_size) + "," +
           std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) + "," +
           std::to_string(info.st_ctim.tv_sec) + "." + std::to_string(info.st_ctim.tv_nsec);
}

// The directory's own signature and each of its files', in name order: a file added,
// removed, replaced or rewritten in place changes it.
std::string directory_signature(const std::string& directory) {
    struct stat info {};
    if (::stat(directory.c_str(), &info) != 0) {
        // A missing directory gives the fixed "absent", so its later appearance changes the
        // signature.
        return "absent";
    }
    std::string signature = stat_signature(info);
    DIR* listing = ::opendir(directory.c_str());
    if (listing == nullptr) {
        // When the directory cannot be listed, only its own stat counts.
        return signature;
    }
    std::vector<std::string> files;
    while (const dirent* found = ::readdir(listing)) {
        const std::string path = directory + "/" + found->d_name;
        // Names starting with '.' are skipped, which also drops "." and ".."; a file that cannot
        // be stat'ed is left out as if it were absent.
        if (found->d_name[0] != '.' && ::stat(path.c_str(), &info) == 0) {
            files.push_back(std::string(found->d_name) + "=" + stat_signature(info));
        }
    }
    ::closedir(listing);
    // Sorted because readdir order is not fixed, so an unchanged directory yields the same
    // signature each time.
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) {
        signature += ";" + file;
    }
    return signature;
}

void add_field(crypto_generichash_state& state, std::string_view field) {
    // Each field is preceded by its 4-byte length, so field boundaries enter the hash: "ab","c"
    // and "a","bc" give different checks.
    const auto size = static_cast<std::uint32_t>(field.size());
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(&size), sizeof size);
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(field.data()),
                              field.size());
}

// The check over a kept verdict and the certificate it was judged for, keyed with the data
// key: a verdict written into the database by anyone else is judged anew.
std::string verdict_check(const SecretBuffer& key, const Entry& entry, const KeptVerdict& kept) {
    crypto_generichash_state state;
    // crypto_generichash is BLAKE2b, keyed here with the data key, so a matching check cannot be
    // made without that key.
    crypto_generichash_init(&state, key.data(), key.size(), crypto_generichash_BYTES);
    // A fixed label keeps these checks apart from other hashes made with the same key.
    add_field(state, "vorn trust verdict");
    add_field(state, std::string(1, static_cast<char>(entry.nsid)));
    add_field(state, entry.node);
    add_field(state, entry.data);
    add_field(state, kept.epoch);
    // kept.check itself is not hashed, which lets kept_verdict fill it in after the other fields.
    add_field(state, std::to_string(kept.since) + "/" + std::to_string(kept.until));
    add_field(state, kept.verdict);
    unsigned char check[crypto_generichash_BYTES];
    crypto_generichash_final(&state, check, sizeof check);
    return {reinterpret_cast<const char*>(check), sizeof check};
}

const std::string* attribute_value(const Entry& entry, std::string_view name) {
    for (const Attribute& attribute : entry.attributes) {
        if (attribute.name == name) {
            return &attribute.value;
        }
    }
    return nullptr;
}

bool certification_authority(std::string_view der) {
    const x509::ParsedCertificate parsed = x509::parse_certificate(der);
    return parsed && x509::certification_authority(parsed.get());
}

} // namespace

TrustJudge::TrustJudge(std::string directory, bool systemTrust, std::function<void()> changed)
    : m_directory(std::move(directory)), m_systemTrust(systemTrust), m_changed(std::move(changed)) {
}

void TrustJudge::reload() {
    std::lock_guard lock(m_mutex);
    m_reload = true;
}

std::shared_ptr<const x509::TrustAnchors> TrustJudge::anchors() {
    std::lock_guard lock(m_mutex);
    std::string signature = directory_signature(m_directory);
    // The signature is taken on every call, so a directory change is noticed at the next call
    // without a reload.
    if (m_reload || m_anchors == nullptr || signature != m_signature) {
        // On the first reading before is empty, so m_changed is not called then.
        const std::string before = m_anchors == nullptr ? std::string() : m_anchors->digest();
        m_anchors = std::make_shared<const x509::TrustAnchors>(m_directory, m_systemTrust);
        if (!before.empty() && before != m_anchors->digest() && m_changed) {
            m_changed();
        }
        for (const std::string& refused : m_anchors->refused()) {
            std::fprintf(stderr, "keymgrd: trust directory: %s\n", refused.c_str());
        }
        m_signature = std::move(signature);
        m_reload = false;
    }
    // Callers hold the returned pointer, so anchors replaced later stay alive for them.
    return m_anchors;
}

std::string trust_epoch(KeyStore& store, const x509::TrustAnchors& anchors) {
    std::int64_t changes = 0;
    // A failed read yields an empty epoch, which still_holds never accepts.
    if (!store.meta_number(kTrustChanges, changes)) {
        return {};
    }
    return anchors.digest() + std::to_string(changes);
}

bool may_issue(KeyStore& store, const Entry& entry) {
    // The certificate is parsed only when the entry is one, to learn whether it is an authority.
    return may_issue(store, entry,
                     entry.kind == KMI_KIND_CERTIFICATE && certification_authority(entry.data));
}

bool may_issue(KeyStore& store, const Entry& entry, bool authority) {
    if (entry.kind != KMI_KIND_CERTIFICATE) {
        return false;
    }
    const std::string* subject = attribute_value(entry, "SUBJECT");
    bool named = false;
    // A store that cannot tell is taken to say yes: a verdict judged once more is harmless.
    return authority || subject == nullptr ||
           !store.names_issuer(*subject, entry.nsid, entry.node, named) || named;
}

bool count_trust_change(KeyStore& store) {
    store.touch_all();
    std::int64_t changes = 0;
    // False when reading or writing the counter fails; once raised, the counter changes every
    // later trust_epoch, so no earlier kept verdict passes still_holds.
    return store.meta_number(kTrustChanges, changes) &&
           store.set_meta_number(kTrustChanges, changes + 1);
}

KeptVerdict kept_verdict(const SecretBuffer& key, const Entry& entry, const std::string& epoch,
                         const x509::Judgement& judged) {
    KeptVerdict kept{epoch, judged.since, judged.until, judged.verdict, {}};
    kept.check = verdict_check(key, entry, kept);
    return kept;
}

std::optional<std::string> still_holds(const SecretBuffer& key, const Entry& entry,
                                       const KeptVerdict& kept, const std::string& epoch,
                                       std::int64_t now) {
    // since is inclusive and until exclusive: with since 100 and until 200, now 199 holds and now
    // 200 does not.
    if (epoch.empty() || kept.epoch != epoch || now < kept.since || now >= kept.until ||
        kept.verdict.empty()) {
        return std::nullopt;
    }
    const std::string check = verdict_check(key, entry, kept);
    // sodium_memcmp compares in constant time; the size test first keeps it from reading past a
    // shorter stored check.
    if (check.size() != kept.check.size() ||
        sodium_memcmp(check.data(), kept.check.data(), check.size()) != 0) {
        return std::nullopt;
    }
    return kept.verdict;
}

} // namespace vorn::keymgr
