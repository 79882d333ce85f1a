// Key and certificate files made at test time by the openssl command, as a user would
// make them. A test that needs one skips when openssl is not installed.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "program.h"

namespace vorn::test {

constexpr const char* kOpenssl = "/usr/bin/openssl";

inline bool have_openssl() {
    return access(kOpenssl, X_OK) == 0;
}

// openssl with these arguments; its standard output, or "" with ok false when it failed.
inline std::string openssl(std::vector<std::string> arguments, bool& ok) {
    arguments.insert(arguments.begin(), kOpenssl);
    ProgramRun run = run_program(arguments, "/dev/null");
    ok = run.status == 0;
    return ok ? run.output : std::string();
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A self-signed certificate (P-256 key) in dir/<name>.pem and dir/<name>.der; extra are
// more `openssl req` arguments (-addext subjectAltName=IP:..., -days N).
inline bool make_certificate(const std::string& dir, const std::string& name,
                             const std::string& subject, std::vector<std::string> extra) {
    std::vector<std::string> request = {"req",
                                        "-x509",
                                        "-newkey",
                                        "ec",
                                        "-pkeyopt",
                                        "ec_paramgen_curve:P-256",
                                        "-nodes",
                                        "-keyout",
                                        dir + "/" + name + ".key",
                                        "-out",
                                        dir + "/" + name + ".pem",
                                        "-subj",
                                        subject};
    request.insert(request.end(), extra.begin(), extra.end());
    bool ok = false;
    openssl(request, ok);
    if (ok) {
        openssl({"x509", "-in", dir + "/" + name + ".pem", "-outform", "DER", "-out",
                 dir + "/" + name + ".der"},
                ok);
    }
    return ok;
}

// A self-signed certificate valid only from notBefore to notAfter (YYYYMMDDHHMMSSZ), in
// dir/<name>.pem, made as a small certificate authority would (openssl ca).
inline bool make_dated_certificate(const std::string& dir, const std::string& name,
                                   const std::string& commonName, const std::string& notBefore,
                                   const std::string& notAfter) {
    const std::string ca = dir + "/" + name + ".ca";
    ProgramRun made = run_program({"/bin/mkdir", "-p", ca});
    write_file(ca + "/index.txt", "");
    write_file(ca + "/serial", "01\n");
    write_file(ca + "/ca.cnf", "[ca]\ndefault_ca=d\n[d]\ndatabase=" + ca +
                                   "/index.txt\nnew_certs_dir=" + ca + "\nserial=" + ca +
                                   "/serial\ndefault_md=sha256\npolicy=p\n[p]\n"
                                   "commonName=supplied\n");
    bool ok = made.status == 0;
    if (ok) {
        openssl({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                 "-keyout", ca + "/key.pem", "-subj", "/CN=" + commonName, "-out",
                 ca + "/request.csr"},
                ok);
    }
    if (ok) {
        openssl({"ca", "-batch", "-config", ca + "/ca.cnf", "-selfsign", "-keyfile",
                 ca + "/key.pem", "-in", ca + "/request.csr", "-startdate", notBefore, "-enddate",
                 notAfter, "-notext", "-out", dir + "/" + name + ".pem"},
                ok);
    }
    return ok;
}

} // namespace vorn::test
