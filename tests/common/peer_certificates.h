// A small certificate authority made at test time, as an administrator makes one with
// openssl: it certifies a peer's exported X25519 public value for the peer's IPv4 address
// (X25519 cannot sign, so the request is made with a key of its own and the certificate
// given the peer's value), and signs revocation lists. A certificate valid only for seconds
// is made with python3's cryptography, since openssl 3.0 gives a certificate whole days.
#pragma once

#include <string>
#include <vector>

#include "openssl_files.h"
#include "program.h"

namespace vorn::test {

class PeerAuthority {
public:
    // Its files go into directory, which exists.
    explicit PeerAuthority(std::string directory) : m_dir(std::move(directory)) {}

    // A new authority (a P-256 key, a self-signed CA certificate); false when openssl failed.
    bool make(const std::string& commonName) {
        bool ok = false;
        openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                 "-keyout", key(), "-out", certificate(), "-subj", "/CN=" + commonName, "-days",
                 "2", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                 "keyUsage=critical,keyCertSign,cRLSign"},
                ok);
        write_file(m_dir + "/index.txt", "");
        write_file(m_dir + "/crlnumber", "01\n");
        write_file(m_dir + "/ca.cnf", "[ca]\ndefault_ca=d\n[d]\ndatabase=" + m_dir +
                                          "/index.txt\ncrlnumber=" + m_dir +
                                          "/crlnumber\ndefault_md=sha256\ndefault_crl_days=2\n");
        return ok;
    }

    // The authority's certificate (PEM): what an administrator places among the anchors.
    std::string certificate() const { return m_dir + "/ca.pem"; }

    // A certificate (PEM, in out) for the public value in publicValue (a PEM public key, as
    // vornconfig exports it), naming address as its subjectAltName, valid for a day.
    bool certify(const std::string& publicValue, const std::string& commonName,
                 const std::string& address, const std::string& serialHex,
                 const std::string& out) const {
        bool ok = false;
        const std::string request = out + ".csr";
        openssl({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                 "-keyout", out + ".request-key", "-subj", "/CN=" + commonName, "-out", request},
                ok);
        write_file(out + ".ext", "subjectAltName=IP:" + address + "\n");
        if (ok) {
            openssl({"x509", "-req", "-in", request, "-force_pubkey", publicValue, "-CA",
                     certificate(), "-CAkey", key(), "-set_serial", "0x" + serialHex, "-days", "1",
                     "-extfile", out + ".ext", "-out", out},
                    ok);
        }
        return ok;
    }

    // As certify, valid from a minute ago until seconds from now.
    bool certify_for_seconds(const std::string& publicValue, const std::string& commonName,
                             const std::string& address, const std::string& serialHex, int seconds,
                             const std::string& out) const {
        return run_program({"/bin/sh", "-c", "exec python3 -c \"$0\" \"$@\"", kShortLived,
                            certificate(), key(), publicValue, commonName, address, serialHex,
                            std::to_string(seconds), out},
                           out + ".log")
                   .status == 0;
    }

    // A revocation list (PEM, in out) naming the certificate in the PEM file revoked, and
    // every one revoked before.
    bool revoke(const std::string& revokedCertificate, const std::string& out) const {
        bool ok = false;
        openssl({"ca", "-config", m_dir + "/ca.cnf", "-keyfile", key(), "-cert", certificate(),
                 "-revoke", revokedCertificate},
                ok);
        if (ok) {
            openssl({"ca", "-config", m_dir + "/ca.cnf", "-keyfile", key(), "-cert", certificate(),
                     "-gencrl", "-out", out},
                    ok);
        }
        return ok;
    }

    // Whether certify_for_seconds can be had here; empty when it can, else why not.
    static std::string missing_short_lived() {
        if (run_program({"/bin/sh", "-c", "python3 -c 'import cryptography'"}, "/dev/null")
                .status != 0) {
            return "python3's cryptography is not installed (python3-cryptography)";
        }
        return {};
    }

private:
    std::string key() const { return m_dir + "/ca.key"; }

    // CA certificate, CA key, public value, common name, address, serial (hex), seconds, out.
    static constexpr const char* kShortLived = R"(import sys, datetime, ipaddress
from cryptography import x509
from cryptography.x509.oid import NameOID
from cryptography.hazmat.primitives import hashes, serialization
ca_file, ca_key_file, public_file, common_name, address, serial, seconds, out = sys.argv[1:]
authority = x509.load_pem_x509_certificate(open(ca_file, 'rb').read())
signer = serialization.load_pem_private_key(open(ca_key_file, 'rb').read(), None)
now = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
made = (x509.CertificateBuilder()
        .subject_name(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, common_name)]))
        .issuer_name(authority.subject)
        .public_key(serialization.load_pem_public_key(open(public_file, 'rb').read()))
        .serial_number(int(serial, 16))
        .not_valid_before(now - datetime.timedelta(minutes=1))
        .not_valid_after(now + datetime.timedelta(seconds=int(seconds)))
        .add_extension(x509.SubjectAlternativeName(
            [x509.IPAddress(ipaddress.IPv4Address(address))]), critical=False)
        .sign(signer, hashes.SHA256()))
open(out, 'wb').write(made.public_bytes(serialization.Encoding.PEM))
)";

    std::string m_dir;
};

} // namespace vorn::test
