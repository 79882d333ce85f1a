/*
 * Lists a directory, skips entries that are not regular files, and sorts each file into
 * certificates, revocation lists or a note saying why it is refused. The file's content decides
 * how it is read. Text holding "-----BEGIN " goes to the PEM reader, which imports every
 * certificate block and every CRL block through GnuTLS list imports. Anything else is tried as one
 * DER certificate, then as one DER CRL. Each parsed handle moves into an owning pointer together
 * with its file's path, so the returned TrustFiles owns them all.
 */
#include "trust_directory.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string_view>

#include <dirent.h>
#include <sys/stat.h>

namespace vorn::x509 {

namespace {

// Larger files are no anchors or lists anyone keeps here; they are named, not read.
constexpr off_t kMaxFileBytes = 16 * 1024 * 1024;

// Names starting with a dot are dropped, and this also removes "." and "..". Sorting fixes the
// reading order, and so the order of results and refusals, whatever readdir returns. A directory
// that cannot be opened gives an empty list.
std::vector<std::string> file_names(const std::string& directory) {
    std::vector<std::string> names;
    DIR* listing = ::opendir(directory.c_str());
    if (listing == nullptr) {
        return names;
    }
    while (const dirent* found = ::readdir(listing)) {
        if (found->d_name[0] != '.') {
            names.emplace_back(found->d_name);
        }
    }
    ::closedir(listing);
    std::sort(names.begin(), names.end());
    return names;
}

// The datum borrows the string's bytes without copying, so it is valid only while bytes lives
// unchanged.
gnutls_datum_t datum_of(const std::string& bytes) {
    return {reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data())),
            static_cast<unsigned>(bytes.size())};
}

bool holds(const std::string& bytes, std::string_view label) {
    return bytes.find(label) != std::string::npos;
}

// Each PEM block that import reads from bytes into found; false when one does not read.
template <typename Parsed, typename Import>
bool read_pem_list(const std::string& bytes, const std::string& path, Import import,
                   std::vector<FromFile<Parsed>>& found) {
    typename Parsed::pointer* list = nullptr;
    unsigned count = 0;
    const gnutls_datum_t in = datum_of(bytes);
    // A negative result hands no list over, so nothing is pushed and none of this kind's blocks
    // from the file are used.
    if (import(&list, &count, &in, GNUTLS_X509_FMT_PEM, 0) < 0) {
        return false;
    }
    // On success GnuTLS filled list with count handles; each moves into an owning Parsed, so only
    // the array itself is freed below.
    for (unsigned i = 0; i < count; ++i) {
        found.push_back({Parsed(list[i]), path});
    }
    gnutls_free(list);
    return true;
}

// The DER that import reads from in into found; false when it does not read.
template <typename Parsed, typename Init, typename Import>
bool read_der_one(const gnutls_datum_t& in, const std::string& path, Init init, Import import,
                  std::vector<FromFile<Parsed>>& found) {
    typename Parsed::pointer handle = nullptr;
    if (init(&handle) != 0) {
        return false;
    }
    // Owning the handle before the import means a failed import still releases it when owned
    // leaves scope.
    Parsed owned(handle);
    if (import(handle, &in, GNUTLS_X509_FMT_DER) != 0) {
        return false;
    }
    found.push_back({std::move(owned), path});
    return true;
}

void read_pem(const std::string& bytes, const std::string& path, TrustFiles& files) {
    // Both kinds are looked for independently: a file holding certificates and CRLs feeds both
    // lists, and a failure of one kind does not discard the other.
    const bool certificates = holds(bytes, "-----BEGIN CERTIFICATE-----") ||
                              holds(bytes, "-----BEGIN X509 CERTIFICATE-----");
    const bool crls = holds(bytes, "-----BEGIN X509 CRL-----");
    if (certificates &&
        !read_pem_list(bytes, path, gnutls_x509_crt_list_import2, files.certificates)) {
        files.refused.push_back(path + ": a certificate in it does not read; its certificates "
                                       "are not used");
    }
    if (crls && !read_pem_list(bytes, path, gnutls_x509_crl_list_import2, files.revocationLists)) {
        files.refused.push_back(path + ": a revocation list in it does not read; its revocation "
                                       "lists are not used");
    }
    if (!certificates && !crls) {
        files.refused.push_back(path + ": holds no certificate or revocation list; not used");
    }
}

void read_der(const std::string& bytes, const std::string& path, TrustFiles& files) {
    const gnutls_datum_t in = datum_of(bytes);
    // The CRL reader runs only when the certificate reader fails, so a DER file is taken as at
    // most one thing.
    if (read_der_one(in, path, gnutls_x509_crt_init, gnutls_x509_crt_import, files.certificates) ||
        read_der_one(in, path, gnutls_x509_crl_init, gnutls_x509_crl_import,
                     files.revocationLists)) {
        return;
    }
    files.refused.push_back(path +
                            ": reads as neither a certificate nor a revocation list; not used");
}

} // namespace

TrustFiles read_trust_directory(const std::string& directory) {
    TrustFiles files;
    for (const std::string& name : file_names(directory)) {
        const std::string path = directory + "/" + name;
        struct stat info {};
        // Entries whose stat fails, or which are not regular files, are skipped without a refusal
        // note; stat follows symbolic links, so a link to a regular file is read.
        if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            continue;
        }
        // The size is checked from stat, before any byte is read.
        if (info.st_size > kMaxFileBytes) {
            files.refused.push_back(path + ": larger than 16 MiB; not read");
            continue;
        }
        std::ifstream in(path, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
        // The iterators read the stream buffer directly and set no stream state, so this catches a
        // file that failed to open.
        if (!in && !in.eof()) {
            files.refused.push_back(path + ": cannot be read; not used");
        } else if (holds(bytes, "-----BEGIN ")) {
            read_pem(bytes, path, files);
        } else {
            read_der(bytes, path, files);
        }
    }
    return files;
}

} // namespace vorn::x509
