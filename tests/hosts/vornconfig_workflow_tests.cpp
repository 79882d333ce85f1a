// The workflows end to end as a person runs them through vornconfig: a certificate and a
// key file added through the dialogs, listed, exported and removed; a peer's public value;
// bad files refused by name with nothing stored; the truth told when the key manager is
// stopped or locked.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "certificate_corpus.h"
#include "dialog_script.h"
#include "keymgr_relay.h"
#include "keymgrd_fixture.h"
#include "many_entries.h"
#include "tolvak32.h"

namespace {

using vorn::test::ProgramRun;
using vorn::test::run_program;

// Result of one vornconfig run: its exit status, its standard output, and its standard error read
// back from a file.
struct Ran {
    int status;
    std::string out;
    std::string err;
};

// Reads the whole file in binary mode, so PEM text and raw bytes, including a core image, are
// compared exactly.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Fixture that starts from the key manager the base test provides and gives it the password
// "secret", which later logins in these tests type. Its helpers make files with openssl in the key
// folder and drive vornconfig through scripted dialogs.
class VornconfigWorkflow : public vorn::test::KeymgrdTest {
protected:
    // The base set-up must run first. If it failed fatally, nothing here may touch the key
    // manager.
    void SetUp() override {
        KeymgrdTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // Certificates and keys are all made by openssl, so without it every test is skipped
        // rather than failed.
        if (run_program({"/bin/sh", "-c", "command -v openssl >/dev/null"}).status != 0) {
            GTEST_SKIP() << "openssl is not installed: it makes the certificates and keys";
        }
        std::filesystem::create_directories(keys());
        vorn::test::KeymgrSession client;
        // Slot 0 gets the password "secret". ASSERT stops set-up if the key manager refuses, since
        // every later step needs that password.
        ASSERT_EQ(client->passwordSet(0, "secret", ""), KMI_OK);
    }

    // Host folder that the dialogs and vornconfig's messages name as C:\KEYS\, so a file written
    // here as gw.crt is chosen and reported as C:\KEYS\gw.crt.
    std::string keys() const { return root() + "/drive_c/KEYS"; }

    // A shell command run in the key folder; its standard output.
    std::string sh(const std::string& command) const {
        // The cd makes every relative file name in a command refer to the key folder.
        const ProgramRun run = run_program({"/bin/sh", "-c", "cd '" + keys() + "' && " + command});
        // EXPECT rather than ASSERT: a failing command is recorded against its text, and the test
        // goes on with whatever output it gave.
        EXPECT_EQ(run.status, 0) << command;
        return run.output;
    }

    // A self-signed certificate file, PEM; extra: more options for openssl req.
    void certificate(const std::string& file, const std::string& subject,
                     const std::string& extra = "") const {
        // The private key goes to /dev/null, so only the certificate file is kept. stderr is
        // silenced to keep openssl's progress text out of the test log.
        sh("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "
           "/dev/null -days 30 -subj '" +
           subject + "' " + extra + " -out " + file + " 2>/dev/null");
    }

    // Each run first writes its own dialog script, an empty one included, so no run replays a
    // script left by an earlier one. stderr goes to a file under root() and is read back after the
    // run.
    Ran vornconfig(const std::vector<std::string>& arguments, const std::string& script) const {
        vorn::test::DialogScript(root()).set(script);
        std::vector<std::string> argv{VORNCONFIG};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const std::string errors = root() + "/stderr";
        const ProgramRun run = run_program(argv, errors);
        return {run.status, run.output, read_file(errors)};
    }

    // addkey through the dialogs: the file chosen, the description typed, OK.
    Ran add(const std::string& file, const std::vector<std::string>& options,
            const std::string& description = "") const {
        std::vector<std::string> arguments{"addkey"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return vornconfig(arguments, "file \"C:\\\\KEYS\\\\" + file + "\"\ntype 1018 \"" +
                                         description + "\"\nclick 1\n");
    }

    // Only standard output counts. An empty string means no entries, or a failed run.
    std::string list() const { return vornconfig({"list"}, "").out; }

    // The value of name=value on a run's output.
    static std::string value(const Ran& run, const std::string& name) {
        // The first "name=" on the output is taken. A missing name gives "", so a comparison fails
        // showing the expected value.
        const auto at = run.out.find(name + "=");
        if (at == std::string::npos) {
            return "";
        }
        const auto start = at + name.size() + 1;
        // Without a newline after the value, find returns npos and substr takes the rest of the
        // output.
        return run.out.substr(start, run.out.find('\n', start) - start);
    }
};

// Full life of one certificate: added, listed with its attributes, exported in two address forms,
// kept across a key manager restart, removed, and refused a second removal.
TEST_F(VornconfigWorkflow, ACertificateIsListedUnderItsAddressExportedAsItCameAndKept) {
    // UTF-8 in the name, and a comma openssl quotes: both printed as openssl prints them.
    certificate("gw.crt", "/O=Müller, Inc./CN=gateway", "-utf8 -addext subjectAltName=IP:10.1.2.3");
    const Ran added = add("gw.crt", {"--kind", "1"}, "office gateway");
    EXPECT_EQ(added.status, 0) << added.err;
    EXPECT_EQ(added.out, "result=0\nname=1:10.1.2.3\nkind=certificate\n"
                         "description=office gateway\npath=C:\\KEYS\\gw.crt\n"
                         "Added the certificate 1:10.1.2.3.\n");

    const std::string listed = list();
    // openssl prints notAfter=<date>, and cut keeps everything after the first '=' along with the
    // trailing newline, which the check below drops.
    const std::string notAfter = sh("openssl x509 -in gw.crt -noout -enddate | cut -d= -f2-");
    const std::string subject =
        sh("openssl x509 -in gw.crt -noout -subject -nameopt oneline,-esc_msb | cut -d= -f2-");
    const std::string issuer =
        sh("openssl x509 -in gw.crt -noout -issuer -nameopt oneline,-esc_msb | cut -d= -f2-");
    ASSERT_FALSE(notAfter.empty());
    // rfind with position 0 is a starts-with check: the listing must begin with this entry's line.
    EXPECT_EQ(listed.rfind("certificate name=1:10.1.2.3 description=\"office gateway\" ", 0), 0U)
        << listed;
    // Self-signed: the line says so after the dates.
    EXPECT_NE(listed.find("not_after=\"" + notAfter.substr(0, notAfter.size() - 1) +
                          "\" trust=\"self-signed\"\n"),
              std::string::npos)
        << listed;
    ASSERT_NE(subject.find("\"Müller, Inc.\""), std::string::npos) << subject;
    for (const auto& [name, text] : {std::pair{"SUBJECT", subject}, {"ISSUER", issuer}}) {
        // Drops the newline the shell output ends with.
        std::string value = text.substr(0, text.size() - 1);
        // vornconfig list quotes its values: a quote inside gets a backslash.
        for (std::size_t at = 0; (at = value.find('"', at)) != std::string::npos; at += 2) {
            value.insert(at, "\\");
        }
        const std::string line =
            std::string("  attribute name=\"") + name + "\" value=\"" + value + "\"\n";
        EXPECT_NE(listed.find(line), std::string::npos) << line << listed;
    }

    // Exported by its address in either form, to a file or standard output.
    const Ran exported = vornconfig({"export", "1:10.1.2.3", "--out", keys() + "/back.pem"}, "");
    EXPECT_EQ(exported.status, 0) << exported.err;
    // Comparing the DER bytes as hex shows the exported certificate is the same certificate,
    // whatever PEM line breaks either file uses.
    EXPECT_EQ(sh("openssl x509 -in back.pem -outform DER | od -An -tx1"),
              sh("openssl x509 -in gw.crt -outform DER | od -An -tx1"));
    // 1:0a010203 is the same address in hex (10→0a, 1→01, 2→02, 3→03). Written to standard output,
    // the export must match the file written above byte for byte.
    EXPECT_EQ(vornconfig({"export", "1:0a010203"}, "").out, read_file(keys() + "/back.pem"));

    // Restarting the key manager, logging in with the SetUp password, and then listing checks that
    // the entry was stored, not only held in memory.
    ASSERT_TRUE(keymgrd().stop());
    ASSERT_TRUE(keymgrd().start());
    {
        vorn::test::KeymgrSession client;
        ASSERT_EQ(client->login(0, "secret"), KMI_OK);
    }
    EXPECT_EQ(list(), listed) << "after a restart";

    const Ran removed = vornconfig({"remove", "1:10.1.2.3"}, "");
    EXPECT_EQ(removed.status, 0) << removed.err;
    EXPECT_EQ(list(), "");
    const Ran again = vornconfig({"remove", "1:10.1.2.3"}, "");
    // Status 2 is the failure status these tests expect whenever vornconfig refuses.
    EXPECT_EQ(again.status, 2);
    EXPECT_NE(again.err.find("no such entry"), std::string::npos) << again.err;
}

// Each bad file must be refused with its chosen path and reason on stderr, must leave the listing
// unchanged, and must put only result=-1 on stdout. The end covers the accepted cases that come
// with warnings.
TEST_F(VornconfigWorkflow, BadFilesAreRefusedByNameAndNothingIsStored) {
    certificate("gw.crt", "/CN=gateway", "-addext subjectAltName=IP:10.1.2.3");
    certificate("noip.crt", "/CN=gateway");
    std::ofstream(keys() + "/text.crt") << "hello, this is no certificate\n";
    const std::string pem = read_file(keys() + "/gw.crt");
    // Half of a valid PEM, so the END line is missing.
    std::ofstream(keys() + "/cut.crt") << pem.substr(0, pem.size() / 2);
    // A valid DER certificate followed by one stray byte. Its expected reason is "", which any
    // stderr contains, so only the common checks apply to it.
    sh("openssl x509 -in gw.crt -outform DER -out trail.crt && printf x >> trail.crt");
    // 70 KiB, just over the 64 KiB limit the reason names.
    std::ofstream(keys() + "/big.crt") << std::string(70 * 1024, 'A');
    sh("openssl genpkey -algorithm ED25519 -out ed.key && openssl genpkey -algorithm X25519 "
       "-out host.key");
    // Stored first, so that adding gw.crt again without --replace is refused as a duplicate.
    ASSERT_EQ(add("gw.crt", {"--kind", "1"}).status, 0);
    const std::string before = list();

    // Each case pairs a file and addkey options with a piece of text the refusal must contain.
    const struct {
        const char* file;
        std::vector<std::string> options;
        const char* why;
    } cases[] = {
        {"text.crt", {"--kind", "1"}, "not a certificate"},
        {"cut.crt", {"--kind", "1"}, "truncated PEM"},
        {"trail.crt", {"--kind", "1"}, ""},
        {"big.crt", {"--kind", "1"}, "larger than 64 KiB"},
        {"ed.key", {"--address", "10.0.0.5"}, "Ed25519"},
        {"gw.crt", {"--kind", "1"}, "--replace"},
        {"gw.crt", {"--kind", "0", "--address", "10.1.2.3"}, "not a private key"},
    };
    // Every case must fail alike: status 2, only result=-1 on stdout, and stderr starting with the
    // chosen path and saying nothing was added.
    for (const auto& entry : cases) {
        const Ran run = add(entry.file, entry.options);
        EXPECT_EQ(run.status, 2) << entry.file;
        EXPECT_EQ(run.out, "result=-1\n") << entry.file;
        EXPECT_EQ(run.err.rfind(std::string("vornconfig: C:\\KEYS\\") + entry.file + ": ", 0), 0U)
            << entry.file << ": " << run.err;
        EXPECT_NE(run.err.find(entry.why), std::string::npos) << entry.file << ": " << run.err;
        EXPECT_NE(run.err.find("(nothing was added)"), std::string::npos) << run.err;
    }
    // No case may have stored anything, half-written entries included.
    EXPECT_EQ(list(), before);

    // Asked to, it replaces; a certificate naming no address takes the one given, and
    // without one is named by its MD5 fingerprint, with a warning that says so; an
    // expired one is stored with a warning; so is one whose common name is its address.
    EXPECT_EQ(add("gw.crt", {"--kind", "1", "--replace"}, "again").status, 0);
    // noip.crt has no subjectAltName, so the --address given supplies the name.
    const Ran named = add("noip.crt", {"--kind", "1", "--address", "10.4.4.4"});
    EXPECT_EQ(value(named, "name"), "1:10.4.4.4") << named.err;
    const Ran fingerprinted = add("noip.crt", {"--kind", "1"});
    EXPECT_EQ(fingerprinted.status, 0) << fingerprinted.err;
    // Without an address the name falls into name space 8. Only the "8:" prefix is checked here.
    EXPECT_EQ(value(fingerprinted, "name").rfind("8:", 0), 0U) << fingerprinted.out;
    EXPECT_NE(fingerprinted.err.find("warning: C:\\KEYS\\noip.crt: the certificate names no "
                                     "IPv4 address"),
              std::string::npos)
        << fingerprinted.err;
    sh("openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout old.pem "
       "-subj /CN=10.9.9.9 -out old.csr 2>/dev/null && openssl x509 -req -in old.csr -signkey "
       "old.pem -days -1 -out old.crt 2>/dev/null");
    const Ran expired = add("old.crt", {"--kind", "1"});
    EXPECT_EQ(expired.status, 0) << expired.err;
    EXPECT_EQ(value(expired, "name"), "1:10.9.9.9");
    EXPECT_NE(expired.err.find("warning: C:\\KEYS\\old.crt: the certificate expired on "),
              std::string::npos)
        << expired.err;
}

// Two hosts, each with its own key manager: each key's public value exported and added on
// the other side is named there as it is at home.
TEST_F(VornconfigWorkflow, APeersPublicValueIsNamedByItsDigestOnBothSides) {
    const std::string mouse = "mouse-random 257\nclick 1\n";
    // genkey creates a key on the first key manager. Its name becomes the reference the peer must
    // reproduce.
    const Ran made = vornconfig({"genkey"}, "type 1028 \"here\"\n" + mouse);
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string name = value(made, "name");
    EXPECT_EQ(vornconfig({"export", name, "--out", keys() + "/here.pub"}, "").status, 0);
    EXPECT_EQ(read_file(keys() + "/here.pub").rfind("-----BEGIN PUBLIC KEY-----\n", 0), 0U);

    // A second key manager with its own socket and data directory under root(), separate from the
    // fixture's.
    vorn::test::Keymgrd peer(root() + "/run/peer.sock", root() + "/peer");
    ASSERT_TRUE(peer.start());
    // The session below and the vornconfig runs that follow use this variable, so they reach the
    // peer until it is pointed back at the end.
    setenv("VORN_KEYMGR_SOCKET", peer.socket_path().c_str(), 1);
    {
        vorn::test::KeymgrSession client;
        // The peer gets a password of its own. It is a separate store.
        ASSERT_EQ(client->passwordSet(0, "other", ""), KMI_OK);
    }
    // The dialog offers name space 1 only; a bare public value is named by its digest.
    const Ran added = add("here.pub", {"--kind", "1"}, "the other host");
    EXPECT_EQ(added.status, 0) << added.err;
    // The peer derives the same name from the bare public value as the home side did from the key
    // it created.
    EXPECT_EQ(value(added, "name"), name);
    EXPECT_EQ(value(added, "kind"), "public value");
    EXPECT_NE(added.err.find("MD5"), std::string::npos) << added.err;
    EXPECT_NE(list().find("public name=" + name + " description=\"the other host\"\n"),
              std::string::npos);
    // Its own public value comes back out; a private key never does.
    EXPECT_EQ(vornconfig({"export", name}, "").out, read_file(keys() + "/here.pub"));
    setenv("VORN_KEYMGR_SOCKET", socket_path().c_str(), 1);
}

// Without an address a key file is named by its public value's digest in name space 8, as a
// created key is, and the run says so; with one, by the address in name space 1.
TEST_F(VornconfigWorkflow, AKeyFileIsNamedByItsDigestUnlessAnAddressIsGiven) {
    // The private key and its public PEM, kept to compare with what export returns.
    sh("openssl genpkey -algorithm X25519 -out host.key && openssl pkey -in host.key -pubout "
       "-out host.pub");
    // The last 32 bytes of an X25519 SubjectPublicKeyInfo are the raw public value. md5sum of them
    // gives 32 hex digits, and the shell output adds a newline, giving 33.
    const std::string hex = sh("openssl pkey -in host.key -pubout -outform DER | tail -c 32 | "
                               "md5sum | cut -c1-32");
    ASSERT_EQ(hex.size(), 33U);
    std::string digestName = "8:";
    // The hex is split into eight groups of four joined by '-', e.g. 0123456789abcdef… gives
    // 8:0123-4567-89ab-cdef-….
    for (std::size_t i = 0; i < 32; i += 4) {
        digestName += (i ? "-" : "") + hex.substr(i, 4);
    }
    const Ran byDigest = add("host.key", {}, "mine");
    EXPECT_EQ(byDigest.status, 0) << byDigest.err;
    EXPECT_EQ(value(byDigest, "name"), digestName) << byDigest.out;
    EXPECT_EQ(value(byDigest, "kind"), "private key");
    EXPECT_EQ(byDigest.err, "warning: C:\\KEYS\\host.key: no address was given, so the key is "
                            "named by its public value's MD5 digest in name space 8 "
                            "(\"MD5/UDH\"), as a created key is\n");
    // Exporting a stored private key returns only its public value, which must equal host.pub.
    EXPECT_EQ(vornconfig({"export", digestName}, "").out, read_file(keys() + "/host.pub"));

    // The same key file added again under an address gets a different name, so no duplicate is
    // refused, and no warning is printed.
    const Ran byAddress = add("host.key", {"--address", "10.0.0.9"}, "mine");
    EXPECT_EQ(byAddress.status, 0) << byAddress.err;
    EXPECT_EQ(value(byAddress, "name"), "1:10.0.0.9");
    EXPECT_EQ(byAddress.err, "");
}

// A file the chooser named that cannot be added is named on standard error with the
// reason, or the reason it cannot be named.
// (A file that is not there is refused by the file dialog itself, before it is chosen.)
TEST_F(VornconfigWorkflow, AChosenFileThatCannotBeAddedIsNamedWithTheReason) {
    // C:\KEYS\ and a folder name that together leave no room for a file's name.
    const std::string folder(116, 'd');
    std::filesystem::create_directories(keys() + "/" + folder);
    std::ofstream(keys() + "/" + folder + "/k.crt") << "material";
    // What is no key file is refused before it is read: a FIFO is never waited on, a huge
    // file (a hole, no disk) never read into memory.
    ASSERT_EQ(::mkfifo((keys() + "/fifo.crt").c_str(), 0600), 0);
    // Made and then cut to zero bytes, so the file exists but holds nothing.
    std::ofstream(keys() + "/empty.crt").close();
    std::filesystem::resize_file(keys() + "/empty.crt", 0);
    std::ofstream(keys() + "/huge.crt").close();
    // 1<<30 bytes is 1024 MiB, the size the message reports. resize_file extends the file without
    // writing data to it.
    std::filesystem::resize_file(keys() + "/huge.crt", std::uintmax_t{1} << 30);
    const struct {
        std::string file;
        std::string why;
    } cases[] = {
        {"fifo.crt", "C:\\KEYS\\fifo.crt: is a FIFO, not a file (nothing was added)\n"},
        {"empty.crt", "C:\\KEYS\\empty.crt: is empty (nothing was added)\n"},
        {"huge.crt", "C:\\KEYS\\huge.crt: larger than 64 KiB (1024 MiB), so not a key or "
                     "certificate file (nothing was added)\n"},
        {folder + "\\\\k.crt", "the chosen file's path is longer than the 127 characters a "
                               "key file's path may take (nothing was added)\n"},
    };
    // Each refusal must match stderr exactly, with no further lines.
    for (const auto& entry : cases) {
        const Ran run = add(entry.file, {"--kind", "1"});
        EXPECT_EQ(run.status, 2) << entry.file;
        EXPECT_EQ(run.out, "result=-1\n") << entry.file;
        EXPECT_EQ(run.err, std::string("vornconfig: ") + entry.why);
    }
}

// Every command that changes something says what it did in one line, and nothing else.
TEST_F(VornconfigWorkflow, EveryCommandSaysWhatItDidInOneLine) {
    certificate("gw.crt", "/CN=gateway", "-addext subjectAltName=IP:10.1.2.3");
    // The first description, which the second show case replaces.
    ASSERT_EQ(add("gw.crt", {"--kind", "1"}, "first").status, 0);
    const std::string pem = keys() + "/mine.pem";
    const struct {
        std::vector<std::string> arguments;
        const char* script;
        std::string out;
    } cases[] = {
        {{"export", "1:10.1.2.3", "--out", pem}, "", "Exported 1:10.1.2.3 to " + pem + ".\n"},
        {{"show", "1:10.1.2.3"}, "key Enter\n", "result=0\nClosed: nothing was changed.\n"},
        {{"show", "1:10.1.2.3"},
         "type 1018 \"second\"\nkey Enter\n",
         "result=0\nSaved the description of 1:10.1.2.3.\n"},
        {{"remove", "1:10.1.2.3"},
         "",
         "Removed 1:10.1.2.3; traffic to 10.1.2.3 stays blocked until you run vornconfig "
         "unblock 10.1.2.3.\n"},
        {{"lock"}, "", "The key manager is locked.\n"},
    };
    for (const auto& entry : cases) {
        const Ran run = vornconfig(entry.arguments, entry.script);
        EXPECT_EQ(run.status, 0) << entry.arguments[0] << ": " << run.err;
        EXPECT_EQ(run.out, entry.out) << entry.arguments[0];
        EXPECT_EQ(run.err, "") << entry.arguments[0];
    }
}

// export --out leaves a file (or a link) that is there as it was, unless --force.
TEST_F(VornconfigWorkflow, ExportOverwritesOnlyWithForce) {
    certificate("gw.crt", "/CN=gateway", "-addext subjectAltName=IP:10.1.2.3");
    ASSERT_EQ(add("gw.crt", {"--kind", "1"}).status, 0);
    std::ofstream(keys() + "/kept.pem") << "kept";
    std::ofstream(keys() + "/target") << "kept";
    std::filesystem::create_symlink(keys() + "/target", keys() + "/link.pem");
    std::filesystem::create_symlink(keys() + "/nowhere", keys() + "/dangling.pem");
    // An ordinary file, a link to an existing file and a dangling link must all count as existing.
    for (const char* name : {"kept.pem", "link.pem", "dangling.pem"}) {
        const std::string file = keys() + "/" + name;
        const Ran refused = vornconfig({"export", "1:10.1.2.3", "--out", file}, "");
        EXPECT_EQ(refused.status, 2) << name;
        EXPECT_EQ(refused.out, "") << name;
        EXPECT_EQ(refused.err, "vornconfig: " + file +
                                   ": exists already (nothing was exported)\nvornconfig: "
                                   "--force overwrites it\n");
    }
    EXPECT_EQ(read_file(keys() + "/kept.pem"), "kept");
    EXPECT_EQ(read_file(keys() + "/target"), "kept");
    // The dangling link was not followed: no file appeared at its target.
    EXPECT_FALSE(std::filesystem::exists(keys() + "/nowhere"));
    const Ran forced =
        vornconfig({"export", "1:10.1.2.3", "--out", keys() + "/kept.pem", "--force"}, "");
    EXPECT_EQ(forced.status, 0) << forced.err;
    // With --force the export replaces kept.pem with the certificate as it was added.
    EXPECT_EQ(read_file(keys() + "/kept.pem"), read_file(keys() + "/gw.crt"));
}

// After a private key file is added, none of several encodings of its secret may appear on stdout
// or in a core image taken as vornconfig exits.
TEST_F(VornconfigWorkflow, APrivateKeyFilesSecretIsInNoOutputAndNoCore) {
    sh("openssl genpkey -algorithm X25519 -out host.key && openssl pkey -in host.key -outform "
       "DER -out host.der");
    const std::string der = read_file(keys() + "/host.der");
    // An X25519 private key in PKCS#8 DER is 48 bytes. The raw 32-byte secret starts at offset 16.
    ASSERT_EQ(der.size(), 48U);
    const std::string secret = der.substr(16);
    const std::string base64 = sh("tail -c 32 host.der | base64 -w0");
    const std::string hex = sh("tail -c 32 host.der | od -An -tx1 -v | tr -d ' \\n'");
    std::string upper = hex;
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // The PEM's own text, in case a copy of the file lingers.
    const std::string pemBody = sh("sed -n 2p host.key");
    // Raw bytes, lower and upper hex, a 40-character run of the secret's base64, and 40 characters
    // from inside the PEM body.
    const std::vector<std::string> forms = {secret, hex, upper, base64.substr(0, 40),
                                            pemBody.substr(20, 40)};

    std::string gdb = run_program({"/bin/sh", "-c", "command -v gdb"}).output;
    if (gdb.empty()) {
        GTEST_SKIP() << "gdb is not installed: it takes the core of vornconfig";
    }
    // Removes the newline that command -v ends with.
    gdb.pop_back();
    // The core as vornconfig ends, after every buffer it used is given back.
    const std::string core = root() + "/vornconfig.core";
    const Ran run = [&] {
        vorn::test::DialogScript(root()).set(
            "file \"C:\\\\KEYS\\\\host.key\"\ntype 1018 \"mine\"\nclick 1\n");
        const std::string errors = root() + "/stderr";
        // The breakpoint on _exit is set pending because it resolves only when the C library is
        // loaded. When it stops there, gcore writes the image and kill ends the run, so the core
        // shows memory after vornconfig's own cleanup.
        const ProgramRun ran =
            run_program({gdb, "-batch", "-nx", "-ex", "set breakpoint pending on", "-ex",
                         "break _exit", "-ex", "run", "-ex", "gcore " + core, "-ex", "kill",
                         "--args", VORNCONFIG, "addkey", "--address", "10.0.0.9"},
                        errors);
        return Ran{ran.status, ran.output, read_file(errors)};
    }();
    // If gdb could not write the core, the checks below would pass trivially, so the test is
    // skipped instead.
    if (!std::filesystem::exists(core)) {
        GTEST_SKIP() << "gdb could not take a core here (ptrace not allowed, or a sanitizer "
                        "build that ends the program its own way): "
                     << run.out << run.err;
    }
    // The add under gdb must still have worked. Otherwise a secret-free core would prove nothing.
    EXPECT_NE(run.out.find("name=1:10.0.0.9\nkind=private key\n"), std::string::npos)
        << run.out << run.err;
    const std::string image = read_file(core);
    // Each form is searched in the raw core bytes and on stdout. An empty form would always match,
    // hence the ASSERT.
    for (const std::string& form : forms) {
        ASSERT_FALSE(form.empty());
        EXPECT_EQ(image.find(form), std::string::npos) << "in the core: " << form;
        EXPECT_EQ(run.out.find(form), std::string::npos) << "on the output: " << form;
    }
    // The key was stored even though the run was killed after the breakpoint.
    EXPECT_NE(list().find("key name=1:10.0.0.9 description=\"mine\"\n"), std::string::npos);
}

TEST_F(VornconfigWorkflow, WithTheKeyManagerStoppedEveryWorkflowFailsAndSaysSo) {
    // With the key manager stopped, every command below must fail with status 2, without opening
    // any dialog.
    ASSERT_TRUE(keymgrd().stop());
    const struct {
        std::vector<std::string> arguments;
        const char* script;
        const char* out;
        const char* told;
    } cases[] = {
        // The dialog ends confirmed after its own message: nothing changed all the same.
        {{"passwd", "--change"},
         "type 1011 \"secret\"\ntype 1012 \"new\"\ntype 1013 \"new\"\nkey Enter\nanswer OK\n",
         "result=-1\n",
         "; the password was not changed"},
        {{"login"},
         "type 1036 \"secret\"\nkey Enter\nanswer OK\nkey Escape\n",
         "result=-1\n",
         "; not logged in"},
        {{"genkey"}, "", "result=-1\n", "; no key was created"},
        {{"addkey", "--kind", "1"}, "", "result=-1\n", "; nothing was added"},
        {{"show", "--nsid", "1", "--node", "10.0.0.1", "--attr", "DESCRIPTION=old"},
         "type 1018 \"new\"\nkey Enter\n",
         "result=-1\n",
         "; nothing was shown"},
        {{"show", "1:10.0.0.1"}, "", "result=-1\n", "does not answer"},
        {{"list"}, "", "", "does not answer"},
        {{"export", "1:10.0.0.1"}, "", "", "; nothing was exported"},
        {{"remove", "1:10.0.0.1"}, "", "", "; nothing was removed"},
        {{"lock"}, "", "", "does not answer"},
    };
    for (const auto& entry : cases) {
        const Ran run = vornconfig(entry.arguments, entry.script);
        EXPECT_EQ(run.status, 2) << entry.arguments[0];
        EXPECT_EQ(run.out, entry.out) << entry.arguments[0];
        // The socket path must appear in the message, and exactly once: a second find from at+1
        // must come back empty.
        const std::string told = "the key manager does not answer at " + socket_path();
        const auto at = run.err.find(told);
        EXPECT_NE(at, std::string::npos) << run.err;
        EXPECT_EQ(run.err.find(told, at + 1), std::string::npos) << "said once: " << run.err;
        // Each case's own clause says what was not done.
        EXPECT_NE(run.err.find(entry.told), std::string::npos) << run.err;
        // No dialog opened for work that could not be done.
        EXPECT_EQ(vorn::test::DialogScript(root()).count("open "), 0) << entry.arguments[0];
    }
}

// Once locked, every operation must name the lock and the login command. After logging in, the
// stored entry is unchanged.
TEST_F(VornconfigWorkflow, WhileLockedEveryNewOperationSaysToLogInFirst) {
    certificate("gw.crt", "/CN=gateway", "-addext subjectAltName=IP:10.1.2.3");
    ASSERT_EQ(add("gw.crt", {"--kind", "1"}, "kept").status, 0);
    EXPECT_EQ(vornconfig({"lock"}, "").status, 0);
    // Locking again while locked must still succeed.
    EXPECT_EQ(vornconfig({"lock"}, "").status, 0) << "locked already is locked";
    const struct {
        std::vector<std::string> arguments;
        const char* script;
    } cases[] = {
        {{"genkey"}, ""},
        {{"addkey", "--kind", "1"}, ""},
        {{"list"}, ""},
        {{"export", "1:10.1.2.3"}, ""},
        {{"remove", "1:10.1.2.3"}, ""},
        {{"show", "1:10.1.2.3"}, ""},
        // The dialog saves its edit itself and ignores the refusal; vornconfig does not.
        {{"show", "1:10.1.2.3", "--attr", "DESCRIPTION=kept"}, "type 1018 \"lost\"\nkey Enter\n"},
    };
    for (const auto& entry : cases) {
        const Ran run = vornconfig(entry.arguments, entry.script);
        EXPECT_EQ(run.status, 2) << entry.arguments[0];
        EXPECT_NE(run.err.find("the key manager is locked; log in first"), std::string::npos)
            << entry.arguments[0] << ": " << run.err;
        // The hint is a separate stderr line after the refusal line.
        EXPECT_NE(run.err.find("\nvornconfig: log in with vornconfig login, then try again\n"),
                  std::string::npos)
            << entry.arguments[0] << ": " << run.err;
    }
    // Logs in with the SetUp password.
    const Ran login = vornconfig({"login"}, "type 1036 \"secret\"\nkey Enter\n");
    EXPECT_EQ(login.status, 0) << login.err;
    // The description is still "kept": the locked show case typed "lost" without saving it.
    EXPECT_NE(list().find("certificate name=1:10.1.2.3 description=\"kept\""), std::string::npos);
}

TEST_F(VornconfigWorkflow, APasswordChangeIsCheckedWithTheKeyManagerAndNotPrinted) {
    const Ran changed =
        vornconfig({"passwd", "--change"},
                   "type 1011 \"secret\"\ntype 1012 \"better\"\ntype 1013 \"better\"\nkey Enter\n");
    EXPECT_EQ(changed.status, 0) << changed.err;
    EXPECT_EQ(changed.out, "result=0\nThe password is changed; the key manager is unlocked.\n")
        << "no password on the output unless asked";
    vorn::test::KeymgrSession client;
    // The key manager now accepts the new password.
    EXPECT_EQ(client->login(0, "better"), KMI_OK);
}

} // namespace

namespace {

// Adds a helper giving openssl's subject line for a file.
class VornconfigVerify : public VornconfigWorkflow {
protected:
    std::string subject(const std::string& file) const {
        std::string text =
            sh("openssl x509 -in " + file + " -noout -subject -nameopt oneline,-esc_msb");
        // Keeps what follows the first '=', newline included. That is why the expected chain lines
        // below put the next index straight after a subject.
        return text.substr(text.find('=') + 1);
    }
};

TEST_F(VornconfigVerify, TheChainComesFromTheStoreAndAnUntrustedOneFails) {
    // Makes root.pem, inter.pem and good.pem in the key folder. why holds the reason if it fails.
    vorn::test::CertificateCorpus corpus(keys());
    std::string why;
    ASSERT_TRUE(corpus.make(why)) << why;
    for (const auto& [file, address] : std::vector<std::pair<std::string, std::string>>{
             {"root.pem", "10.7.0.1"}, {"inter.pem", "10.7.0.2"}, {"good.pem", "10.7.0.3"}}) {
        // Each certificate is stored under its own address, so the chain can be read back by name.
        const Ran added = add(file, {"--kind", "1", "--address", address});
        ASSERT_EQ(added.status, 0) << added.err;
    }
    // The root is stored but is no anchor: nothing vouches for it.
    const Ran verified = vornconfig({"verify", "1:10.7.0.3"}, "");
    // The chain runs from index 0 (the leaf) up to 2 (the root), one line each, then a trust line.
    EXPECT_EQ(verified.out, "0 1:10.7.0.3 " + subject("good.pem") + "1 1:10.7.0.2 " +
                                subject("inter.pem") + "2 1:10.7.0.1 " + subject("root.pem") +
                                "trust=issuer unknown\n");
    // An untrusted chain fails with status 2 even though every link was found.
    EXPECT_EQ(verified.status, 2);
    EXPECT_NE(verified.err.find("1:10.7.0.3 is not trusted"), std::string::npos) << verified.err;
    EXPECT_NE(list().find("certificate name=1:10.7.0.1 description=\"\" not_before="),
              std::string::npos);
    EXPECT_NE(list().find(" trust=\"self-signed\"\n"), std::string::npos) << list();

    // An unknown name fails with 2. A missing name gives 64, a different status.
    EXPECT_EQ(vornconfig({"verify", "1:10.7.0.99"}, "").status, 2);
    EXPECT_EQ(vornconfig({"verify"}, "").status, 64);
}

// Verifying and showing one entry of a store of thousands asks for that entry (and the
// chain) alone: the relay in front of the key manager passes no listing page.
TEST_F(VornconfigVerify, VerifyAndShowOfOneEntryListNothing) {
    vorn::test::CertificateCorpus corpus(keys());
    std::string why;
    ASSERT_TRUE(corpus.make(why)) << why;
    for (const auto& [file, address] : std::vector<std::pair<std::string, std::string>>{
             {"root.pem", "10.7.0.1"}, {"inter.pem", "10.7.0.2"}, {"good.pem", "10.7.0.3"}}) {
        ASSERT_EQ(add(file, {"--kind", "1", "--address", address}).status, 0);
    }
    // Thousands of entries make any listing visible in the relay's counts.
    ASSERT_TRUE(vorn::test::store_many_entries(3000));
    // The relay sits in front of the fixture's socket and counts each request type passing through
    // it. vornconfig is pointed at it only for the three runs below.
    const vorn::test::KeymgrRelay relay(root() + "/run/relay.sock", socket_path());
    ASSERT_TRUE(relay.listening());
    ::setenv("VORN_KEYMGR_SOCKET", relay.path().c_str(), 1);
    const Ran verified = vornconfig({"verify", "1:10.7.0.3"}, "");
    const Ran shown = vornconfig({"show", "1:10.7.0.3"}, "type 1018 \"renamed\"\nclick 1\n");
    const Ran unknown = vornconfig({"show", "1:10.7.0.99"}, "click 1\n");
    ::setenv("VORN_KEYMGR_SOCKET", socket_path().c_str(), 1);
    EXPECT_EQ(verified.out, "0 1:10.7.0.3 " + subject("good.pem") + "1 1:10.7.0.2 " +
                                subject("inter.pem") + "2 1:10.7.0.1 " + subject("root.pem") +
                                "trust=issuer unknown\n");
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(shown.out.find("Saved the description of 1:10.7.0.3."), std::string::npos)
        << shown.out;
    EXPECT_EQ(unknown.out, "result=0\nClosed: nothing was changed.\n")
        << unknown.err; // an empty dialog, nothing saved
    constexpr std::uint8_t kListingPage = 11;
    constexpr std::uint8_t kEntryGet = 13;
    constexpr std::uint8_t kEntryChain = 14;
    // No listing page at all, whatever the store's size.
    EXPECT_EQ(relay.count(kListingPage), 0);
    // verify once, plus each of the two shows before and after its dialog: 1+2+2 = 5.
    EXPECT_GE(relay.count(kEntryGet), 5); // verify, and each show before and after its dialog
    // Only verify asks for a chain, and only once.
    EXPECT_EQ(relay.count(kEntryChain), 1);
}

TEST_F(VornconfigVerify, ACertificateOfTheSystemsTrustStoreIsTrustedByItself) {
    std::string chosen;
    const std::string directory = "/etc/ssl/certs";
    if (std::filesystem::is_directory(directory)) {
        // Takes the first .pem that openssl says is still valid in 86400 seconds (a day), so it
        // cannot expire during the test.
        for (const auto& file : std::filesystem::directory_iterator(directory)) {
            if (file.path().extension() == ".pem" &&
                run_program({"/usr/bin/openssl", "x509", "-checkend", "86400", "-noout", "-in",
                             file.path().string()})
                        .status == 0) {
                chosen = file.path().string();
                break;
            }
        }
    }
    if (chosen.empty()) {
        GTEST_SKIP() << "no valid certificate in " << directory
                     << " (tools/install-deps.sh installs ca-certificates)";
    }
    std::filesystem::copy_file(chosen, keys() + "/anchor.pem");
    ASSERT_EQ(add("anchor.pem", {"--kind", "1", "--address", "10.7.0.9"}).status, 0);
    const Ran verified = vornconfig({"verify", "1:10.7.0.9"}, "");
    const std::string own = subject("anchor.pem");
    EXPECT_EQ(verified.out,
              "0 1:10.7.0.9 " + own + "trust=trusted (" + own.substr(0, own.size() - 1) + ")\n");
    EXPECT_EQ(verified.status, 0) << verified.err;
}

} // namespace
