// vornconfig import: many files and every certificate of a bundle stored without dialogs,
// a line for each one refused, and what it says on a terminal and off one.
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "keymgrd_fixture.h"
#include "openssl_files.h"
#include "tolvak32.h"

namespace {

using vorn::test::ProgramRun;
using vorn::test::read_file;
using vorn::test::run_program;
using vorn::test::write_file;

// Fixture for the import tests: it starts from KeymgrdTest's key manager, gives it a password
// before each test, and makes certificates with openssl under root().
class VornconfigImport : public vorn::test::KeymgrdTest {
protected:
    // The base SetUp runs first so that the key manager is up before the client below connects.
    // GTEST_SKIP here also skips the test body, since these tests build their certificates with
    // openssl.
    void SetUp() override {
        KeymgrdTest::SetUp();
        if (!vorn::test::have_openssl()) {
            GTEST_SKIP() << "openssl is not installed (tools/install-deps.sh installs it)";
        }
        kmi_osT_ os{{-1, 0, 0}};
        keymgr_cli client(20, os);
        // Each test begins with the password set; the locked case later locks through a client
        // made the same way.
        ASSERT_EQ(client.passwordSet(0, "secret", ""), KMI_OK);
    }

    // A certificate naming 10.0.0.N, as PEM text.
    std::string certificate(int n) {
        const std::string name = "c" + std::to_string(n);
        EXPECT_TRUE(vorn::test::make_certificate(
            root(), name, "/CN=peer" + std::to_string(n),
            {"-addext", "subjectAltName=IP:10.0.0." + std::to_string(n)}));
        return read_file(root() + "/" + name + ".pem");
    }

    // A certificate signed by issuer (its .pem and .key in root()), with extensions (one
    // per line, as openssl's -extfile takes them), as name.pem.
    void signed_certificate(const std::string& name, const std::string& subject,
                            const std::string& issuer, const std::string& extensions) {
        // Makes a fresh P-256 key and a request with no passphrase (-nodes). The issuer then signs
        // it with serial 7 for 30 days, taking its extensions from name.ext. An ASSERT_TRUE here
        // returns only from this helper, not from the calling test.
        bool ok = false;
        vorn::test::openssl({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                             "-nodes", "-keyout", root() + "/" + name + ".key", "-out",
                             root() + "/" + name + ".csr", "-subj", subject},
                            ok);
        ASSERT_TRUE(ok);
        write_file(root() + "/" + name + ".ext", extensions);
        vorn::test::openssl({"x509", "-req", "-in", root() + "/" + name + ".csr", "-CA",
                             root() + "/" + issuer + ".pem", "-CAkey",
                             root() + "/" + issuer + ".key", "-set_serial", "7", "-days", "30",
                             "-extfile", root() + "/" + name + ".ext", "-out",
                             root() + "/" + name + ".pem"},
                            ok);
        ASSERT_TRUE(ok);
    }

    // Standard output and error together.
    static ProgramRun run(const std::string& command) {
        // The command goes through the shell, so the space-separated file lists in the tests
        // become separate arguments, and 2>&1 puts errors in the same output.
        return run_program({"/bin/sh", "-c", command + " 2>&1"});
    }
};

TEST_F(VornconfigImport, EveryCertificateOfABundleAndEveryFileIsStoredAndEachRefusalNamed) {
    // Bundle block 3 is spoiled inside its base64 body. The first '\n' ends the 27-character BEGIN
    // line at index 27, so characters 37 to 44 become '!', which base64 cannot hold.
    std::string broken = certificate(3);
    broken.replace(broken.find('\n') + 10, 8, "!!!!!!!!");
    write_file(root() + "/bundle.pem", certificate(1) + certificate(2) + broken + certificate(4));
    // Called only for the c5 files it leaves in root().
    certificate(5);
    write_file(root() + "/notes.txt", "not a certificate\n");
    // Seven certificates in all: four blocks from bundle.pem (one broken), one from c5.der, plus
    // notes.txt and missing.pem, which are refused. That gives 4 imported and 3 not, and status 2
    // because something was refused.
    const std::string files = root() + "/bundle.pem " + root() + "/c5.der " + root() +
                              "/notes.txt " + root() + "/missing.pem";
    ProgramRun imported = run(std::string(VORNCONFIG) + " import " + files);
    EXPECT_EQ(imported.status, 2) << imported.output;
    for (const std::string& line :
         {root() + "/bundle.pem #3: ", root() + "/notes.txt: ",
          root() + "/missing.pem: no such file\n",
          std::string("vornconfig: imported 4 of 7 (3 not) in "), std::string("imported=4\n")}) {
        EXPECT_NE(imported.output.find(line), std::string::npos) << line << imported.output;
    }
    // Output goes to a pipe, not a terminal, so no progress line is expected.
    EXPECT_EQ(imported.output.find("importing"), std::string::npos) << "no progress off a terminal";
    const std::string shown = keymgrd().show().output;
    // Each node is 10.0.0.N in hex. Each description is the file name, with "#n" added for a block
    // of a bundle.
    for (const char* stored : {"node=0a000001 kind=certificate", "node=0a000002 kind=certificate",
                               "node=0a000004 kind=certificate", "node=0a000005 kind=certificate",
                               "value=\"bundle.pem #2\"", "value=\"c5.der\""}) {
        EXPECT_NE(shown.find(stored), std::string::npos) << stored << shown;
    }
    EXPECT_EQ(shown.find("node=0a000003"), std::string::npos) << shown;

    // Again with --replace and a description of its own: every one is replaced.
    imported = run(std::string(VORNCONFIG) + " import --replace --description Peers " + root() +
                   "/c1.pem " + root() + "/c2.pem");
    EXPECT_EQ(imported.status, 0) << imported.output;
    EXPECT_NE(keymgrd().show().output.find("value=\"Peers\""), std::string::npos);
    // Without --replace, the stored c1 is refused with status 2.
    imported = run(std::string(VORNCONFIG) + " import " + root() + "/c1.pem");
    EXPECT_EQ(imported.status, 2);
    EXPECT_NE(imported.output.find("exists already"), std::string::npos) << imported.output;
}

TEST_F(VornconfigImport, OnATerminalAProgressLineShowsCountRateAndTimeLeft) {
    // system() returns nonzero when the shell cannot find script.
    if (system("command -v script >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "script (Debian package util-linux) is not installed";
    }
    write_file(root() + "/bundle.pem", certificate(1) + certificate(2));
    // script runs the import on a pseudo-terminal so that a progress line is drawn. -e passes on
    // vornconfig's exit status, and the typescript goes to /dev/null.
    ProgramRun imported = run("script -qefc '" + std::string(VORNCONFIG) + " import " + root() +
                              "/bundle.pem' /dev/null");
    EXPECT_EQ(imported.status, 0) << imported.output;
    EXPECT_NE(imported.output.find("vornconfig: importing 1 of 2, "), std::string::npos)
        << imported.output;
    EXPECT_NE(imported.output.find("imported 2 of 2 (0 not)"), std::string::npos)
        << imported.output;
}

// What stops the import is said once, not for every certificate it left untried, however
// many requests were in flight: with no key manager, and with one that is locked.
TEST_F(VornconfigImport, AnImportThatCannotGoOnStopsWithOneLine) {
    // Three hundred copies of one certificate give the import many requests to make, so the test
    // can check that a stopped import reports once rather than once per block.
    const std::string one = certificate(1);
    std::string bundle;
    for (int i = 0; i < 300; ++i) {
        bundle += one;
    }
    write_file(root() + "/bundle.pem", bundle);
    // Counts refusal lines, stepping one character past each match.
    const auto lines = [](const std::string& output) {
        std::size_t count = 0;
        for (std::size_t at = 0; (at = output.find("/bundle.pem #", at)) != std::string::npos;
             ++at) {
            ++count;
        }
        return count;
    };
    kmi_osT_ os{{-1, 0, 0}};
    keymgr_cli client(20, os);
    // A locked key manager fails the first request; expected: exactly one "#" line and nonzero
    // status.
    ASSERT_EQ(client.lock(), KMI_OK);
    ProgramRun imported = run(std::string(VORNCONFIG) + " import " + root() + "/bundle.pem");
    EXPECT_NE(imported.status, 0) << imported.output;
    EXPECT_EQ(lines(imported.output), 1U) << imported.output;
    EXPECT_NE(imported.output.find("the import stopped there"), std::string::npos)
        << imported.output;

    // Second case: no key manager at all, with the same bundle.
    ASSERT_TRUE(keymgrd().stop());
    imported = run(std::string(VORNCONFIG) + " import " + root() + "/bundle.pem");
    EXPECT_NE(imported.status, 0) << imported.output;
    EXPECT_EQ(lines(imported.output), 1U) << imported.output;
}

// Counts non-overlapping occurrences by skipping the whole part after each match: "aaaa" holds
// "aa" twice.
std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos;
         at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// The system's bundle of certification authorities, none of which names an address, is
// stored whole, each by its fingerprint, with one line saying where anchors go instead;
// again, each one already stored is said once.
TEST_F(VornconfigImport, TheSystemsCertificateBundleIsStoredWholeAndEachDuplicateSaidOnce) {
    const std::string bundle = "/etc/ssl/certs/ca-certificates.crt";
    if (!std::filesystem::exists(bundle)) {
        GTEST_SKIP() << bundle << " is not there (Debian package ca-certificates)";
    }
    // The number of BEGIN lines is the number of certificates the import must store. A bundle of
    // one would not show the notes being said only once.
    const std::size_t blocks = count_of(read_file(bundle), "-----BEGIN CERTIFICATE-----");
    ASSERT_GT(blocks, 1U);
    const std::string counts = "imported=" + std::to_string(blocks) + "\nrefused=0\n";
    ProgramRun imported = run(std::string(VORNCONFIG) + " import " + bundle);
    EXPECT_EQ(imported.status, 0) << imported.output;
    EXPECT_NE(imported.output.find(counts), std::string::npos) << imported.output;
    // Each note appears once for the whole bundle, however many blocks it has.
    EXPECT_EQ(count_of(imported.output, "anchors go in /etc/vorn/trust.d"), 1U) << imported.output;
    EXPECT_EQ(count_of(imported.output, "named by its MD5 fingerprint"), 1U) << imported.output;
    // The store was empty before this import (SetUp only sets a password), so every certificate
    // there came from the bundle.
    EXPECT_EQ(count_of(keymgrd().show().output, "kind=certificate"), blocks);

    // The same bundle again: every block is already stored, so nothing is imported and status is
    // 2.
    imported = run(std::string(VORNCONFIG) + " import " + bundle);
    EXPECT_EQ(imported.status, 2) << imported.output;
    EXPECT_NE(imported.output.find("imported=0\nrefused=" + std::to_string(blocks) + "\n"),
              std::string::npos)
        << imported.output;
    // Each "exists already" line must be new to the set, and there must be as many as there are
    // blocks: one line per certificate, none repeated.
    std::set<std::string> said;
    std::istringstream lines(imported.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("exists already") != std::string::npos) {
            EXPECT_TRUE(said.insert(line).second) << line;
        }
    }
    EXPECT_EQ(said.size(), blocks) << imported.output;
}

// An intermediate authority names no address: stored by its fingerprint, it serves the
// chain of the certificates it issued, which are looked up by subject and issuer.
TEST_F(VornconfigImport, AStoredIntermediateServesTheChainOfWhatItIssued) {
    ASSERT_TRUE(vorn::test::make_certificate(root(), "root", "/CN=Test Root",
                                             {"-addext", "basicConstraints=critical,CA:TRUE",
                                              "-addext", "keyUsage=critical,keyCertSign,cRLSign"}));
    signed_certificate(
        "inter", "/CN=Test Intermediate", "root",
        "basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n");
    signed_certificate("leaf", "/CN=peer7", "inter", "subjectAltName=IP:10.0.0.7\n");
    // Leaf first, so the intermediate is block #2. It is noted for naming no address, yet the
    // import still ends with status 0.
    write_file(root() + "/chain.pem",
               read_file(root() + "/leaf.pem") + read_file(root() + "/inter.pem"));
    ProgramRun imported = run(std::string(VORNCONFIG) + " import " + root() + "/chain.pem");
    EXPECT_EQ(imported.status, 0) << imported.output;
    EXPECT_NE(imported.output.find(root() + "/chain.pem #2: the certificate names no IPv4 "
                                            "address"),
              std::string::npos)
        << imported.output;
    bool ok = false;
    std::string fingerprint = vorn::test::openssl(
        {"x509", "-in", root() + "/inter.pem", "-noout", "-fingerprint", "-md5"}, ok);
    ASSERT_TRUE(ok);
    // Keeps what follows the '=' of openssl's fingerprint line.
    fingerprint = fingerprint.substr(fingerprint.find('=') + 1);
    // Shown as hex digits in groups of four: 8:4964-ec3a-...
    std::string node;
    // Keeps hex digits only and lowercases them, putting a '-' whenever node already holds four
    // digits plus a multiple of five characters. For example, "49:64:EC:3A" becomes "4964-ec3a".
    for (char c : fingerprint) {
        if (std::isxdigit(static_cast<unsigned char>(c)) != 0) {
            node += node.size() % 5 == 4 ? "-" : "";
            node += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    // The intermediate is expected at position 1 of the chain verify reports for the leaf's
    // address.
    const ProgramRun verified = run(std::string(VORNCONFIG) + " verify 1:10.0.0.7");
    EXPECT_NE(verified.output.find("1 8:" + node + " CN = Test Intermediate"), std::string::npos)
        << node << "\n"
        << verified.output;
}

// One address names one entry: a bundle given an address is refused before anything is
// stored, and a bad certificate of a bundle is refused by its own number only.
TEST_F(VornconfigImport, AnAddressIsGivenToOneCertificateAndEachRefusalNamesItsOwnBlock) {
    // Block 3 has BEGIN and END lines around text that is not base64.
    write_file(root() + "/bundle.pem", certificate(1) + certificate(2) +
                                           "-----BEGIN "
                                           "CERTIFICATE-----\nnot base64!\n-----END "
                                           "CERTIFICATE-----\n" +
                                           certificate(4));
    // --address with a bundle is refused before anything is stored: no certificates after it.
    ProgramRun imported =
        run(std::string(VORNCONFIG) + " import --address 10.9.9.9 " + root() + "/bundle.pem");
    EXPECT_EQ(imported.status, 2) << imported.output;
    EXPECT_NE(imported.output.find("--address names one entry"), std::string::npos)
        << imported.output;
    EXPECT_EQ(count_of(keymgrd().show().output, "kind=certificate"), 0U);

    // Without the address, the broken block alone is named, by its own number, while 3 are stored.
    imported = run(std::string(VORNCONFIG) + " import " + root() + "/bundle.pem");
    EXPECT_EQ(imported.status, 2) << imported.output;
    EXPECT_EQ(count_of(imported.output, "/bundle.pem #"), 1U) << imported.output;
    EXPECT_NE(imported.output.find("/bundle.pem #3: "), std::string::npos) << imported.output;
    EXPECT_NE(imported.output.find("imported=3\nrefused=1\n"), std::string::npos)
        << imported.output;
}

// Each command line must give status 64 and the usage text. The cases are: no file, kind 7, an
// octet above 255, --address with no value, and an unknown option. SCOPED_TRACE names which one
// failed.
TEST_F(VornconfigImport, ABadCommandLineGivesTheUsage) {
    for (const char* arguments :
         {"", "--kind 7 x.pem", "--address 300.1.1.1 x.pem", "--address", "--unknown x.pem"}) {
        SCOPED_TRACE(arguments);
        ProgramRun imported = run(std::string(VORNCONFIG) + " import " + arguments);
        EXPECT_EQ(imported.status, 64);
        EXPECT_NE(imported.output.find("usage: vornconfig import"), std::string::npos)
            << imported.output;
    }
}

} // namespace
