// vornconfig import: many files and every certificate of a bundle stored without dialogs,
// a line for each one refused, and what it says on a terminal and off one.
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

class VornconfigImport : public vorn::test::KeymgrdTest {
protected:
    void SetUp() override {
        KeymgrdTest::SetUp();
        if (!vorn::test::have_openssl()) {
            GTEST_SKIP() << "openssl is not installed (tools/install-deps.sh installs it)";
        }
        kmi_osT_ os{{-1, 0, 0}};
        keymgr_cli client(20, os);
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

    // Standard output and error together.
    static ProgramRun run(const std::string& command) {
        return run_program({"/bin/sh", "-c", command + " 2>&1"});
    }
};

TEST_F(VornconfigImport, EveryCertificateOfABundleAndEveryFileIsStoredAndEachRefusalNamed) {
    std::string broken = certificate(3);
    broken.replace(broken.find('\n') + 10, 8, "!!!!!!!!");
    write_file(root() + "/bundle.pem", certificate(1) + certificate(2) + broken + certificate(4));
    certificate(5);
    write_file(root() + "/notes.txt", "not a certificate\n");
    const std::string files = root() + "/bundle.pem " + root() + "/c5.der " + root() +
                              "/notes.txt " + root() + "/missing.pem";
    ProgramRun imported = run(std::string(VORNCONFIG) + " import " + files);
    EXPECT_EQ(imported.status, 2) << imported.output;
    for (const std::string& line :
         {root() + "/bundle.pem #3: ", root() + "/notes.txt: ", root() + "/missing.pem: cannot",
          std::string("vornconfig: imported 4 of 7 (3 not) in "), std::string("imported=4\n")}) {
        EXPECT_NE(imported.output.find(line), std::string::npos) << line << imported.output;
    }
    EXPECT_EQ(imported.output.find("importing"), std::string::npos) << "no progress off a terminal";
    const std::string shown = keymgrd().show().output;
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
    imported = run(std::string(VORNCONFIG) + " import " + root() + "/c1.pem");
    EXPECT_EQ(imported.status, 2);
    EXPECT_NE(imported.output.find("exists already"), std::string::npos) << imported.output;
}

TEST_F(VornconfigImport, OnATerminalAProgressLineShowsCountRateAndTimeLeft) {
    if (system("command -v script >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "script (Debian package util-linux) is not installed";
    }
    write_file(root() + "/bundle.pem", certificate(1) + certificate(2));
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
    const std::string one = certificate(1);
    std::string bundle;
    for (int i = 0; i < 300; ++i) {
        bundle += one;
    }
    write_file(root() + "/bundle.pem", bundle);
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
    ASSERT_EQ(client.lock(), KMI_OK);
    ProgramRun imported = run(std::string(VORNCONFIG) + " import " + root() + "/bundle.pem");
    EXPECT_NE(imported.status, 0) << imported.output;
    EXPECT_EQ(lines(imported.output), 1U) << imported.output;
    EXPECT_NE(imported.output.find("the import stopped there"), std::string::npos)
        << imported.output;

    ASSERT_TRUE(keymgrd().stop());
    imported = run(std::string(VORNCONFIG) + " import " + root() + "/bundle.pem");
    EXPECT_NE(imported.status, 0) << imported.output;
    EXPECT_EQ(lines(imported.output), 1U) << imported.output;
}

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
