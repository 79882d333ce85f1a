// The texts the key manager shows of a certificate against openssl's own, for certificates
// openssl makes here (every string type, every character openssl quotes or escapes, dates
// far from 1970, the extensions a viewer shows), for certificates hand-built where openssl
// cannot make them (negative serials, times without seconds, names that are not valid
// text) and for every certificate of the system's trust store.
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "certificate_description.h"
#include "certificate_file.h"
#include "certificate_names.h"
#include "openssl_files.h"
#include "parsed_certificate.h"
#include "scratch_root.h"

namespace {

using vorn::test::openssl;
using Described = vorn::x509::CertificateDescription;

// Compares the rows describe_certificate produces for a certificate with what the openssl command
// prints for the same file. Each file is turned into DER by certificate_der, parsed and described;
// attribute looks rows up by name and gives "(no NAME)" for an absent one.
// expect_as_openssl_prints runs openssl once or twice and matches its labelled lines to rows by
// position. Certificates come from openssl req in a scratch directory, from a Python script, or
// from the system's store, and each test skips when what it needs is missing. No row may hold a
// zero byte.
std::string attribute(const Described& described, const std::string& name) {
    for (const auto& row : described.rows) {
        if (row.name == name) {
            return row.value;
        }
    }
    return "(no " + name + ")";
}

// openssl's "label=text" lines, label to text.
std::vector<std::pair<std::string, std::string>> labelled_lines(const std::string& output) {
    // Each line is split at its first '=', so "subject=CN = x" gives the label "subject" and the
    // text "CN = x". Lines without '=' are dropped.
    std::vector<std::pair<std::string, std::string>> lines;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        std::string line = output.substr(start, end - start);
        std::size_t equals = line.find('=');
        if (equals != std::string::npos) {
            lines.emplace_back(line.substr(0, equals), line.substr(equals + 1));
        }
        // A last line without a newline leaves end at npos; start then jumps to the end to stop
        // the loop.
        start = end == std::string::npos ? output.size() : end + 1;
    }
    return lines;
}

// What openssl prints of the certificate in pem that the key manager keeps as well; the
// SHA-1 fingerprint only when asked (one more openssl run for each certificate).
void expect_as_openssl_prints(const std::string& pem, const Described& described,
                              bool sha1Too = true) {
    bool ok = false;
    // oneline with -esc_msb prints bytes above 0x7F unescaped, so UTF-8 names compare byte for
    // byte with the described text.
    std::string output =
        openssl({"x509", "-in", pem, "-noout", "-subject", "-issuer", "-startdate", "-enddate",
                 "-fingerprint", "-sha256", "-nameopt", "oneline,-esc_msb"},
                ok);
    if (sha1Too) {
        // The SHA-1 run is appended, so its line comes sixth. Its ok replaces the first run's.
        output += openssl({"x509", "-in", pem, "-noout", "-fingerprint", "-sha1"}, ok);
    }
    ASSERT_TRUE(ok) << pem;
    auto lines = labelled_lines(output);
    // Matching is by position, not by label, so names[] must follow the order in which openssl
    // prints subject, issuer, start date, end date and fingerprints.
    ASSERT_EQ(lines.size(), sha1Too ? 6U : 5U) << output;
    const char* names[] = {
        "SUBJECT", "ISSUER", "NOT BEFORE", "NOT AFTER", "SHA-256 FINGERPRINT", "SHA-1 FINGERPRINT"};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(attribute(described, names[i]), lines[i].second) << pem << " " << names[i];
    }
    for (const auto& row : described.rows) {
        // Escaping must replace every zero byte, whatever the row.
        EXPECT_EQ(row.value.find('\0'), std::string::npos) << pem << " " << row.name;
    }
}

// The certificate of the file at path (PEM or DER) as the key manager describes it.
Described described_file(const std::string& path) {
    // A PEM that does not decode gives empty DER, parse fails, and an empty description is
    // returned. The test then reports mismatches instead of stopping.
    const std::string der = vorn::test::certificate_der(path);
    const vorn::x509::ParsedCertificate parsed = vorn::x509::parse_certificate(der);
    EXPECT_TRUE(parsed) << path << " does not read";
    return parsed ? vorn::x509::describe_certificate(parsed.get(), der) : Described();
}

class CertificateTexts : public ::testing::Test {
protected:
    void SetUp() override {
        if (!vorn::test::have_openssl()) {
            GTEST_SKIP() << "openssl is not installed (tools/install-deps.sh installs it)";
        }
    }

    // A self-signed certificate whose name strings take the types in mask (openssl's
    // string_mask, "MASK:0x800" for BMPString only), with more `openssl req` arguments.
    std::string make(const std::string& name, const std::string& subject, const std::string& mask,
                     std::vector<std::string> extra = {}, const std::string& key = "ec") {
        // Every case of a test reuses this base name, so each make overwrites the last case's
        // files.
        std::string base = m_dir.path() + "/" + name;
        // The config names vornTestAttribute's OID so -subj can use it, and [alt] gives content to
        // the dirName:alt alternative name.
        vorn::test::write_file(base + ".cnf",
                               "oid_section=oids\n[oids]\nvornTestAttribute=1.3.6.1.4.1.99999.1\n"
                               "[req]\ndistinguished_name=dn\nstring_mask=" +
                                   mask + "\n[dn]\n[alt]\nCN=Directory\nO=Example\n");
        std::vector<std::string> arguments = {
            "req",         "-config", base + ".cnf", "-utf8", "-multivalue-rdn",
            "-x509",       "-nodes",  "-newkey",     key,     "-keyout",
            base + ".key", "-out",    base + ".pem", "-subj", subject};
        if (key == "ec") {
            // Index 9 is -keyout, so -pkeyopt lands right after "-newkey ec", where openssl
            // expects the curve option.
            arguments.insert(arguments.begin() + 9, {"-pkeyopt", "ec_paramgen_curve:P-256"});
        }
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        bool ok = false;
        openssl(arguments, ok);
        EXPECT_TRUE(ok) << "openssl req could not make " << subject;
        return base + ".pem";
    }

    vorn::test::ScratchDirectory m_dir;
};

TEST_F(CertificateTexts, NamesOfEveryStringTypeAndSpecialCharacterAreAsOpensslPrintsThem) {
    // The subject gathers characters a oneline name must quote or escape: comma, plus with
    // -multivalue-rdn, leading and trailing spaces, quote, doubled backslash, angle brackets,
    // semicolon, leading '#', tab and DEL. It also includes an attribute known only by its OID.
    const std::string special = "/CN=a,b+OU= lead/O=q\"u\\\\o<t>e;#/L=#x /ST=tab\there\x7f"
                                "/vornTestAttribute=odd/emailAddress=x@example.org"
                                "/2.5.4.97=VATDE-123/DC=example";
    struct Case {
        const char* what;
        const char* mask;
        std::string subject;
    } cases[] = {
        {"UTF8String", "utf8only", special + "/street=Müller 東京 𝄞"},
        {"PrintableString and IA5String", "nombstr", special},
        {"BMPString", "MASK:0x800", "/CN=Müller 東京/O=a;b"},
        {"UniversalString", "MASK:0x100", "/CN=𝄞 Müller/O= x"},
        {"T61String", "MASK:0x4", "/CN=Müller ß/O=a\"b"},
        {"IA5String", "MASK:0x10", "/CN=plain text+OU=more"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each mask makes openssl store the same kind of subject in another string type, and the
        // decoded text must still match.
        std::string pem = make("names", c.subject, c.mask);
        expect_as_openssl_prints(pem, described_file(pem));
    }
}

TEST_F(CertificateTexts, AttributeTypesHaveOpensslsShortNamesAndTheRestTheirOid) {
    std::string subject;
    for (const char* oid : {"2.5.4.3",
                            "2.5.4.4",
                            "2.5.4.5",
                            "2.5.4.6",
                            "2.5.4.7",
                            "2.5.4.8",
                            "2.5.4.9",
                            "2.5.4.10",
                            "2.5.4.11",
                            "2.5.4.12",
                            "2.5.4.13",
                            "2.5.4.15",
                            "2.5.4.17",
                            "2.5.4.18",
                            "2.5.4.20",
                            "2.5.4.41",
                            "2.5.4.42",
                            "2.5.4.43",
                            "2.5.4.44",
                            "2.5.4.46",
                            "2.5.4.65",
                            "2.5.4.72",
                            "2.5.4.97",
                            "1.2.840.113549.1.9.1",
                            "1.2.840.113549.1.9.2",
                            "0.9.2342.19200300.100.1.1",
                            "0.9.2342.19200300.100.1.25",
                            "1.3.6.1.4.1.311.60.2.1.1",
                            "1.3.6.1.4.1.311.60.2.1.2",
                            "1.3.6.1.4.1.311.60.2.1.3",
                            "2.5.4.16",
                            "2.5.4.19",
                            "2.5.4.45",
                            "2.5.4.51",
                            "2.5.4.54",
                            "0.9.2342.19200300.100.1.3",
                            "1.2.840.113549.1.9.8",
                            "vornTestAttribute"}) {
        // Two letters, as a country code needs.
        subject += "/" + std::string(oid) + "=DE";
    }
    // utf8only makes every value a UTF8String. The rows must give openssl's short name where
    // openssl has one and the dotted OID otherwise.
    std::string pem = make("types", subject, "utf8only");
    expect_as_openssl_prints(pem, described_file(pem));
}

TEST_F(CertificateTexts, DatesBefore1970AndAfter2049AreExact) {
    // Each pair straddles the boundary between UTCTime (1950 to 2049) and GeneralizedTime: the
    // first and last UTCTime seconds, years on both sides, and 29 February 2060.
    for (const auto& [from, to] :
         std::vector<std::pair<std::string, std::string>>{{"19500101000000Z", "20600229235959Z"},
                                                          {"19691231235959Z", "20491231235959Z"},
                                                          {"19400615120000Z", "20500101000000Z"}}) {
        ASSERT_TRUE(vorn::test::make_dated_certificate(m_dir.path(), "dated", "dated", from, to));
        std::string pem = m_dir.path() + "/dated.pem";
        expect_as_openssl_prints(pem, described_file(pem));
    }
}

// The row a certificate viewer shows under `heading` in `openssl x509 -text`; "" when the
// certificate has none.
std::string text_row(const std::string& text, const std::string& heading) {
    // The value is the line after the first "heading:" line, with its indentation removed. For
    // example, "X509v3 Key Usage: critical" followed by "    Digital Signature" gives "Digital
    // Signature".
    std::size_t at = text.find(heading + ":");
    if (at == std::string::npos) {
        return {};
    }
    std::size_t lineEnd = text.find('\n', at);
    std::size_t valueEnd = text.find('\n', lineEnd + 1);
    std::string value = text.substr(lineEnd + 1, valueEnd - lineEnd - 1);
    return value.substr(value.find_first_not_of(' '));
}

TEST_F(CertificateTexts, EveryDetailIsItsOwnRowWithOpensslsTextAndAbsentOnesGiveNone) {
    // One entry of each alternative-name form openssl can add, including an IPv6 address and a
    // directory name from the config's [alt] section.
    const std::string altNames = "subjectAltName=DNS:gw.example,IP:192.0.2.7,IP:2001:db8::1,"
                                 "email:a@b.example,URI:https://gw.example/,RID:1.2.3.4,"
                                 "dirName:alt";
    const std::string keyUsage = "keyUsage=critical,digitalSignature,nonRepudiation,"
                                 "keyAgreement,cRLSign,decipherOnly";
    const std::string extendedKeyUsage = "extendedKeyUsage=serverAuth,clientAuth,ipsecIKE,"
                                         "1.2.3.4,msSGC,anyExtendedKeyUsage";
    const std::vector<std::string> extensions = {
        "-addext", altNames,         "-addext", keyUsage,
        "-addext", extendedKeyUsage, "-addext", "basicConstraints=critical,CA:TRUE,pathlen:2"};
    struct Case {
        const char* key;
        std::vector<std::string> extra;
    } cases[] = {
        {"ec", extensions},
        {"ed25519", extensions},
        {"rsa:2048", {"-sha1", "-addext", "basicConstraints=CA:FALSE"}},
    };
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"SUBJECT ALTERNATIVE NAME", "X509v3 Subject Alternative Name"},
        {"KEY USAGE", "X509v3 Key Usage"},
        {"EXTENDED KEY USAGE", "X509v3 Extended Key Usage"},
        {"BASIC CONSTRAINTS", "X509v3 Basic Constraints"},
        {"SUBJECT KEY ID", "X509v3 Subject Key Identifier"},
        {"AUTHORITY KEY ID", "X509v3 Authority Key Identifier"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        std::string pem = make("details", "/CN=details", "utf8only", c.extra, c.key);
        bool ok = false;
        std::string text = openssl({"x509", "-in", pem, "-noout", "-text"}, ok);
        ASSERT_TRUE(ok);
        const Described described = described_file(pem);
        for (const auto& [attribute_name, heading] : rows) {
            std::string expected = text_row(text, heading);
            // A heading openssl does not print must give the "(no NAME)" marker, not an empty row.
            EXPECT_EQ(attribute(described, attribute_name),
                      expected.empty() ? "(no " + attribute_name + ")" : expected);
        }
        std::size_t colon = text.find("Signature Algorithm: ");
        // 21 is the length of "Signature Algorithm: ", and the value runs to the end of that line.
        EXPECT_EQ(attribute(described, "SIGNATURE ALGORITHM"),
                  text.substr(colon + 21, text.find('\n', colon) - colon - 21));
        // "Public Key Algorithm: A", "Public-Key: (N bit)", "ASN1 OID: C" as one line.
        std::string algorithm = text.substr(text.find("Public Key Algorithm: ") + 22);
        algorithm = algorithm.substr(0, algorithm.find('\n'));
        std::size_t bits = text.find(" Public-Key: (");
        if (bits != std::string::npos) {
            // bits + 12 is the space before '(' and the length reaches the ')'. So " Public-Key:
            // (256 bit)" appends " (256 bit)", giving a text like "id-ecPublicKey (256 bit)". If
            // openssl prints no bit count, nothing is added.
            algorithm += text.substr(bits + 12, text.find(')', bits) - bits - 11);
        }
        std::size_t curve = text.find("ASN1 OID: ");
        if (curve != std::string::npos) {
            // 10 is the length of "ASN1 OID: ". The curve is appended after ", ", as in
            // "id-ecPublicKey (521 bit), secp521r1".
            algorithm += ", " + text.substr(curve + 10, text.find('\n', curve) - curve - 10);
        }
        EXPECT_EQ(attribute(described, "PUBLIC KEY"), algorithm);
        expect_as_openssl_prints(pem, described);
    }
}

// Steps over one sequence at a time with utf8_length; a 0 means the bytes at that point start no
// valid sequence. An empty string is valid.
bool valid_utf8(const std::string& text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = vorn::x509::utf8_length(std::string_view(text).substr(at));
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

// openssl's "X: critical" headings of `x509 -text`, joined as CRITICAL EXTENSIONS joins them.
std::string critical_headings(const std::string& text) {
    std::string joined;
    std::istringstream lines(text);
    const std::string mark = ": critical";
    for (std::string line; std::getline(lines, line);) {
        // The line must be longer than the mark, so a bare ": critical" does not count.
        // Indentation and the mark are cut, and "    X509v3 Basic Constraints: critical" becomes
        // "X509v3 Basic Constraints".
        if (line.size() > mark.size() &&
            line.compare(line.size() - mark.size(), mark.size(), mark) == 0) {
            joined += joined.empty() ? "" : ", ";
            joined += line.substr(line.find_first_not_of(' '),
                                  line.size() - mark.size() - line.find_first_not_of(' '));
        }
    }
    // No critical extension gives the same marker attribute returns for a missing row.
    return joined.empty() ? "(no CRITICAL EXTENSIONS)" : joined;
}

// Certificates made by certificate_text_cases.py, each compared with what openssl prints
// of it; one openssl cannot read (a name that is not valid text in its type) with what
// certtool reads in it, what it cannot decode as escapes or "#" and the DER in hex.
TEST_F(CertificateTexts, HardCasesAreAsOpensslPrintsThemAndAlwaysValidText) {
    // The script writes each case as NAME.der into the directory and prints the case names on
    // stdout, one per line.
    const vorn::test::ProgramRun made = vorn::test::run_program(
        {"/usr/bin/python3", CERTIFICATE_TEXT_CASES, m_dir.path()}, m_dir.path() + "/cases.err");
    if (made.status != 0) {
        GTEST_SKIP() << "needs python3 with python3-cryptography to make the certificates: "
                     << vorn::test::read_file(m_dir.path() + "/cases.err");
    }
    // What certtool reads where openssl refuses the certificate, and the texts each case
    // is about, which openssl must print as well.
    const std::map<std::string, std::vector<std::pair<std::string, std::string>>> expected = {
        {"dirname-multivalued", {{"SUBJECT ALTERNATIVE NAME", "DirName:/CN=gw+O=Example/C=DE"}}},
        {"dirname-escaped",
         {{"SUBJECT ALTERNATIVE NAME", "DirName:/CN=a\\/b=c,d M\\xC3\\xBCller"}}},
        {"othernames",
         {{"SUBJECT ALTERNATIVE NAME",
           "othername: UPN::user@example.org, othername: XmppAddr::jid@host.x, "
           "othername: 1.2.3.4::value, DNS:after.example"}}},
        {"utf8-invalid", {{"SUBJECT", "CN = a\\FFb\\C0\\AFc\\ED\\A0\\80"}}},
        {"utf8-truncated", {{"SUBJECT", "CN = x\\E6\\9D"}}},
        {"bmp-pair",
         {{"SUBJECT", "CN = a\xF0\x9D\x84\x9E"
                      "b"}}},
        {"bmp-lone-half", {{"SUBJECT", "CN = a\\D8\\34b"}}},
        {"bmp-odd-length", {{"SUBJECT", "CN = #1E03006100"}}},
        {"universal-past-unicode", {{"SUBJECT", "CN = #1C0400110000"}}},
        {"p521", {{"KEY SIZE", "521"}, {"PUBLIC KEY", "id-ecPublicKey (521 bit), secp521r1"}}},
        {"p384", {{"KEY SIZE", "384"}}},
        {"serial-minus-1000", {{"SERIAL", "-03E8"}}},
        {"serial-minus-1", {{"SERIAL", "-01"}}},
        {"serial-negative-long", {{"SERIAL", "-7FFEFDFCFBFAF9F8F7F6F5F4F3F2F1F0EFEEEDED"}}},
        {"serial-zero", {{"SERIAL", "00"}}},
        {"purposes", {}},
        {"critical",
         {{"CRITICAL EXTENSIONS", "X509v3 Basic Constraints, X509v3 Key Usage, 1.2.3.4.5, "
                                  "X509v3 Subject Alternative Name"}}},
        {"utctime-no-seconds", {{"NOT AFTER", "Jan  2 15:30:00 2036 GMT"}}},
        {"generalized-no-seconds", {{"NOT AFTER", "Jan  2 15:30:00 2036 GMT"}}},
    };
    // Every printed name needs an entry in expected, and seen must end equal to its size. So a
    // case the script drops or adds fails the test.
    std::istringstream names(made.output);
    std::size_t seen = 0;
    for (std::string name; std::getline(names, name); ++seen) {
        SCOPED_TRACE(name);
        ASSERT_EQ(expected.count(name), 1U) << "no expectation for this case";
        const std::string der = m_dir.path() + "/" + name + ".der";
        const Described described = described_file(der);
        for (const auto& [attribute_name, value] : expected.at(name)) {
            EXPECT_EQ(attribute(described, attribute_name), value) << attribute_name;
        }
        // Even names that are not valid in their string type must come out as valid UTF-8 without
        // zero bytes, through \XX escapes or "#" and hex.
        for (const auto& each : described.rows) {
            EXPECT_TRUE(valid_utf8(each.value)) << each.name << ": " << each.value;
            EXPECT_EQ(each.value.find('\0'), std::string::npos) << each.name;
        }
        const std::string pem = m_dir.path() + "/" + name + ".pem";
        bool readable = false;
        // Converting to PEM is also the test of whether openssl reads the certificate. Cases it
        // refuses keep only the certtool expectations above.
        openssl({"x509", "-inform", "DER", "-in", der, "-out", pem}, readable);
        if (!readable) {
            continue; // certtool's reading, above
        }
        expect_as_openssl_prints(pem, described);
        bool ok = false;
        const std::string serial = openssl({"x509", "-in", pem, "-noout", "-serial"}, ok);
        // The SERIAL row must be exactly the hex openssl prints after "serial=", including a minus
        // sign for negative serials.
        EXPECT_EQ("serial=" + attribute(described, "SERIAL") + "\n", serial);
        const std::string text = openssl({"x509", "-in", pem, "-noout", "-text"}, ok);
        ASSERT_TRUE(ok);
        for (const auto& [attribute_name, heading] :
             std::vector<std::pair<std::string, std::string>>{
                 {"SUBJECT ALTERNATIVE NAME", "X509v3 Subject Alternative Name"},
                 {"EXTENDED KEY USAGE", "X509v3 Extended Key Usage"}}) {
            const std::string row = text_row(text, heading);
            EXPECT_EQ(attribute(described, attribute_name),
                      row.empty() ? "(no " + attribute_name + ")" : row);
        }
        const std::size_t bits = text.find(" Public-Key: (");
        ASSERT_NE(bits, std::string::npos);
        // 14 is the length of " Public-Key: (". The size runs to the next space, so "(521 bit)"
        // gives "521".
        EXPECT_EQ(attribute(described, "KEY SIZE"),
                  text.substr(bits + 14, text.find(' ', bits + 14) - bits - 14));
        EXPECT_EQ(attribute(described, "CRITICAL EXTENSIONS"), critical_headings(text));
    }
    EXPECT_EQ(seen, expected.size());
}

TEST(SystemCertificates, EveryTrustedCertificateIsDescribedAsOpensslDescribesIt) {
    const std::string directory = "/etc/ssl/certs";
    if (!vorn::test::have_openssl() || !std::filesystem::is_directory(directory)) {
        GTEST_SKIP() << "needs openssl and the system's certificates in " << directory
                     << " (tools/install-deps.sh installs openssl and ca-certificates)";
    }
    int seen = 0;
    for (const auto& file : std::filesystem::directory_iterator(directory)) {
        std::string path = file.path().string();
        if (file.path().extension() != ".pem" || !file.is_regular_file()) {
            continue;
        }
        SCOPED_TRACE(path);
        const Described described = described_file(path);
        // false skips the SHA-1 run, which saves one openssl process for each certificate in the
        // store.
        expect_as_openssl_prints(path, described, false);
        bool ok = false;
        // -serial is printed before -text, so the serial line is the output's first line.
        const std::string text = openssl({"x509", "-in", path, "-noout", "-serial", "-text"}, ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ("serial=" + attribute(described, "SERIAL"), text.substr(0, text.find('\n')));
        EXPECT_EQ(attribute(described, "CRITICAL EXTENSIONS"), critical_headings(text));
        ++seen;
    }
    // An empty store is reported as skipped instead of passing without checking anything.
    if (seen == 0) {
        GTEST_SKIP() << "no certificate files in " << directory;
    }
}

} // namespace
