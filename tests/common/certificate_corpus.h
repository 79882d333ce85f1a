// A small public-key infrastructure made by openssl at test time: a root, an intermediate
// it signed, and leaves the intermediate signed (valid, expired, not yet valid, SHA-1
// signed, one with a broken signature), plus a self-signed one. Each is dir/<name>.pem.
#pragma once

#include <string>
#include <vector>

#include "openssl_files.h"

namespace vorn::test {

// Nothing is on disk until make() succeeds, while pem() only builds a path and works at any time.
// Keys and requests sit beside the certificates as <name>.key and <name>.csr.
class CertificateCorpus {
public:
    explicit CertificateCorpus(std::string dir) : m_dir(std::move(dir)) {}

    std::string pem(const std::string& name) const { return m_dir + "/" + name + ".pem"; }

    // False, with what failed in why, when openssl could not make one of them.
    bool make(std::string& why) {
        // openssl ca needs a database file and a serial file. The serial starts at 01 and ca steps
        // it for each certificate it issues, and unique_subject=no stops the database from
        // refusing a subject it has already seen.
        write_file(m_dir + "/index.txt", "");
        write_file(m_dir + "/serial", "01\n");
        // The policy asks only that each request carry a commonName, which every subject below
        // has. ca_ext marks the root and the intermediate as authorities, and leaf_ext marks the
        // leaves as not.
        write_file(m_dir + "/ca.cnf",
                   "[ca]\ndefault_ca=d\n[d]\ndatabase=" + m_dir +
                       "/index.txt\nnew_certs_dir=" + m_dir + "\nserial=" + m_dir +
                       "/serial\ndefault_md=sha256\npolicy=p\nunique_subject=no\n"
                       "[p]\ncommonName=supplied\n"
                       "[ca_ext]\nbasicConstraints=critical,CA:TRUE\n"
                       "keyUsage=critical,keyCertSign,cRLSign\nsubjectKeyIdentifier=hash\n"
                       "authorityKeyIdentifier=keyid\n"
                       "[leaf_ext]\nbasicConstraints=CA:FALSE\nsubjectKeyIdentifier=hash\n"
                       "authorityKeyIdentifier=keyid\n");
        // A start well before any run and an end far after it, in the YYYYMMDDHHMMSSZ form that ca
        // takes.
        const std::string always = "20200101000000Z";
        const std::string lasting = "20700101000000Z";
        // Order matters: the intermediate is signed with root.pem and root.key, every leaf with
        // the intermediate's, and broken_signature reads good.pem. && stops at the first failure,
        // which step has already named in why.
        return step(request("root", "/CN=Vorn Test Root"), "root", why) &&
               step(sign("root", "", "ca_ext", always, lasting), "root", why) &&
               step(request("inter", "/CN=Vorn Test Intermediate"), "inter", why) &&
               step(sign("inter", "root", "ca_ext", always, lasting), "inter", why) &&
               leaf("good", always, "20600101000000Z", "sha256", why) &&
               leaf("expired", "20000101000000Z", "20100101000000Z", "sha256", why) &&
               leaf("future", "20600101000000Z", lasting, "sha256", why) &&
               leaf("sha1", always, "20600101000000Z", "sha1", why) && broken_signature(why) &&
               make_certificate(m_dir, "self", "/CN=Vorn Test Self-Signed", {"-days", "30"});
    }

private:
    // Passes ok through unchanged so that calls chain with &&, and writes why only on failure.
    bool step(bool ok, const std::string& name, std::string& why) const {
        if (!ok) {
            why = "openssl could not make " + name;
        }
        return ok;
    }

    bool request(const std::string& name, const std::string& subject) const {
        bool ok = false;
        // Makes a fresh unencrypted P-256 key in <name>.key and a request for it in <name>.csr; ok
        // reports whether openssl succeeded.
        openssl({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                 "-keyout", m_dir + "/" + name + ".key", "-subj", subject, "-out",
                 m_dir + "/" + name + ".csr"},
                ok);
        return ok;
    }

    // Signed by issuer's key, or its own (self-signed) when issuer is empty.
    bool sign(const std::string& name, const std::string& issuer, const std::string& extensions,
              const std::string& from, const std::string& until,
              const std::string& digest = "sha256") const {
        // -batch answers ca's questions, the explicit start and end replace any day count, and
        // -notext leaves only the PEM block in <name>.pem.
        std::vector<std::string> arguments = {"ca",          "-batch",
                                              "-config",     m_dir + "/ca.cnf",
                                              "-in",         m_dir + "/" + name + ".csr",
                                              "-extensions", extensions,
                                              "-startdate",  from,
                                              "-enddate",    until,
                                              "-md",         digest,
                                              "-notext",     "-out",
                                              pem(name)};
        // For example, sign("inter", "root", ...) adds -cert root.pem and -keyfile root.key.
        if (issuer.empty()) {
            arguments.insert(arguments.end(),
                             {"-selfsign", "-keyfile", m_dir + "/" + name + ".key"});
        } else {
            arguments.insert(arguments.end(),
                             {"-cert", pem(issuer), "-keyfile", m_dir + "/" + issuer + ".key"});
        }
        bool ok = false;
        openssl(arguments, ok);
        return ok;
    }

    bool leaf(const std::string& name, const std::string& from, const std::string& until,
              const std::string& digest, std::string& why) const {
        // The subject is the name itself, so "good" gets /CN=good and is signed by the
        // intermediate with leaf_ext.
        return step(request(name, "/CN=" + name) &&
                        sign(name, "inter", "leaf_ext", from, until, digest),
                    name, why);
    }

    // The valid leaf with one bit of its signature changed.
    bool broken_signature(std::string& why) const {
        bool ok = false;
        // The signature is the last field of a DER certificate, so its final bytes are signature
        // bytes, and DER lets them be changed directly.
        openssl({"x509", "-in", pem("good"), "-outform", "DER", "-out", m_dir + "/good.der"}, ok);
        std::string der = read_file(m_dir + "/good.der");
        // The size check keeps the index in range. In a 500-byte certificate, the byte at index
        // 497 gets its lowest bit flipped, which keeps the encoding readable while the signature
        // no longer matches.
        if (ok && der.size() > 8) {
            der[der.size() - 3] = static_cast<char>(der[der.size() - 3] ^ 1);
            write_file(m_dir + "/bad.der", der);
            openssl({"x509", "-inform", "DER", "-in", m_dir + "/bad.der", "-out", pem("bad")}, ok);
        }
        return step(ok && der.size() > 8, "bad", why);
    }

    std::string m_dir;
};

} // namespace vorn::test
