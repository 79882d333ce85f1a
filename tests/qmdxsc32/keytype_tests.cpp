// The key file chooser and the name-space dialog through the whole chain: GetKeyPath32
// loaded by name, the file dialog and the name-space dialog answered by the script view.
#include <direct.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "dialog_script.h"
#include "keymgrd_fixture.h"
#include "loaded_library.h"
#include "qmdxsc32.h"

namespace {

using vorn::test::DialogScript;
using vorn::test::LoadedLibrary;

const char* const kKeyPrompt =
    "Please select the namespace for the private key you are adding.  It is also recommended "
    "that you enter a description that can be used to identify the key.";
const char* const kCertificatePrompt =
    "Please select the namespace for the certificate you are adding.  It is also recommended "
    "that you enter a description that can be used to identify the certificate.";

// Outputs start as this, so a buffer the export did not write can be told apart.
constexpr char kUntouched = '\x5a';
constexpr unsigned char kUntouchedNsid = 0x77;

class KeyPath : public vorn::test::ScratchRootTest {
protected:
    void SetUp() override {
        ScratchRootTest::SetUp();
        // The script view is rebuilt on the scratch root only after the base SetUp has run, so
        // each test's script and transcript live in its own root.
        m_script = DialogScript(root());
        std::filesystem::create_directories(drive_c() + "/KEYS");
        std::filesystem::create_directories(root() + "/elsewhere");
        for (const char* name : {"host.key", "host.crt"}) {
            // The files only need to exist, because the file dialog refuses a name that is not on
            // disk; their content is never read here.
            std::ofstream(drive_c() + "/KEYS/" + name) << "material";
        }
        // Leaving drive_c gives a known folder that the file dialog never browses to, so a
        // directory that was not restored shows up as a mismatch.
        ASSERT_EQ(_chdir((root() + "/elsewhere").c_str()), 0);
        // The person's home is drive C's folder: the file dialog opens there.
        const char* home = std::getenv("HOME");
        // HOME may be unset; the empty string kept then is what TearDown writes back.
        m_home = home ? home : "";
        setenv("HOME", drive_c().c_str(), 1);
        // Both output buffers are filled with the marker so the checks can tell a written byte
        // from an unwritten one, and a lone written terminator still shows.
        std::memset(m_path, kUntouched, sizeof m_path);
        std::memset(m_description, kUntouched, sizeof m_description);
        // This is checked after the buffers are filled, so a missing export stops the test before
        // any call goes through a null pointer.
        ASSERT_NE(m_getKeyPath, nullptr);
    }

    void TearDown() override {
        setenv("HOME", m_home.c_str(), 1);
        ScratchRootTest::TearDown();
    }

    std::string drive_c() const { return root() + "/drive_c"; }

    // Every call passes the fixture's own 128-byte path, name-space byte and 64-byte description,
    // with 0 as the last argument.
    int getKeyPath(int kind) { return m_getKeyPath(kind, m_path, &m_nsid, m_description, 0); }

    static std::string cwd() {
        char buffer[4096];
        // A failed _getcwd gives an empty string, which equals no expected folder, so the failure
        // shows as a mismatch.
        return _getcwd(buffer, sizeof buffer) ? buffer : "";
    }

    // True only when all 64 description bytes still hold kUntouched.
    bool description_untouched() const {
        return static_cast<std::size_t>(
                   std::count(m_description, m_description + sizeof m_description, kUntouched)) ==
               sizeof m_description;
    }

    LoadedLibrary m_library;
    // This is initialised from m_library, which is declared just above it and so is built first;
    // reordering the two would look the name up before the library exists.
    GetKeyPath32Function m_getKeyPath = m_library.entry<GetKeyPath32Function>("GetKeyPath32");
    // This is only a placeholder until SetUp assigns a script rooted in the test's directory.
    DialogScript m_script{""};
    std::string m_home;
    char m_path[128];
    unsigned char m_nsid = kUntouchedNsid;
    char m_description[64];
};

// One row of the kind table: the kind passed to GetKeyPath32 and what the transcript and the path
// must show for it.
struct Kind {
    int kind;
    const char* fileDialog; // the transcript line of the file dialog
    const char* title;
    const char* prompt;
    const char* path; // what a typed "HOST" becomes
};

// A failing row is named by its kind number alone instead of a byte dump of the struct.
void PrintTo(const Kind& kind, std::ostream* out) {
    *out << "kind " << kind.kind;
}

class KeyPathKinds : public KeyPath, public ::testing::WithParamInterface<Kind> {};

TEST_P(KeyPathKinds, ConfirmingBothDialogsGivesThePathTheNameSpaceAndTheDescription) {
    const Kind& kind = GetParam();
    // The file dialog is answered with a name without extension. The state is dumped, a
    // description is typed into 1018 and OK (1) is clicked. The path comes back with the folder
    // and name as they are on disk plus the kind's extension, e.g. C:\KEYS\host.key for kind 0.
    m_script.set("file \"c:\\\\keys\\\\HOST\"\ndump\ntype 1018 \"office router\"\nclick 1\n");
    EXPECT_EQ(getKeyPath(kind.kind), 0) << m_script.text();
    EXPECT_STREQ(m_path, kind.path);
    EXPECT_EQ(m_nsid, 1);
    EXPECT_STREQ(m_description, "office router");
    // The file dialog moved the current directory; on success the export must have put
    // root/elsewhere back.
    EXPECT_EQ(cwd(), root() + "/elsewhere") << "the current directory is back";

    const auto lines = m_script.lines();
    // At least three lines are needed: the file dialog, the opening of dialog 137 and the focus on
    // the description field.
    ASSERT_GE(lines.size(), 3U) << m_script.text();
    EXPECT_EQ(lines[0], kind.fileDialog);
    EXPECT_EQ(lines[1],
              std::string("open dialog 137 title=\"") + kind.title + "\" sysmodal=0 help=1");
    EXPECT_EQ(lines[2], "focus 1018");
    const std::string text = m_script.text();
    EXPECT_NE(m_script.find(std::string("state 1029 class=static text=\"") + kind.prompt + "\""),
              -1)
        << text;
    // The description field opens empty, focused and limited to 32 characters, which the
    // thirty-three-character test relies on.
    EXPECT_NE(m_script.find("state 1018 class=edit text=\"\" enabled=1 visible=1 focus=1 sel=0,0 "
                            "limit=32 password=0"),
              -1)
        << text;
    // The combobox offers one item, selected at index 0; confirming with that selection is what
    // gives m_nsid 1 above.
    EXPECT_NE(m_script.find("state 1034 class=combobox items=\"IPv4 Address\" sel=0"), -1) << text;
    EXPECT_NE(m_script.find("end dialog 137 code=1"), -1) << text;
    EXPECT_EQ(m_script.count("error"), 0) << text;
}

// The file types the platform's open dialog offers after the dialog's own.
#define COMMON_TYPES                                                                               \
    "|PEM files (*.pem)|DER files (*.der)|Certificate files (*.cer)|Public values (*.pub)|All "    \
    "files (*.*)"

INSTANTIATE_TEST_SUITE_P(
    Kinds, KeyPathKinds,
    ::testing::Values(
        Kind{0,
             "filedialog initial=\"c:\\\\*.key\" filter=\"Private Keys (dh.key) " COMMON_TYPES "\" "
             "defext=\"key\" "
             "flags=0x6 folder=\"C:\\\\\"",
             "Private Key Information", kKeyPrompt, "C:\\KEYS\\host.key"},
        Kind{1,
             "filedialog initial=\"c:\\\\*.crt\" filter=\"Certificates (*.crt) " COMMON_TYPES "\" "
             "defext=\"crt\" "
             "flags=0x6 folder=\"C:\\\\\"",
             "Public Certificate Information", kCertificatePrompt, "C:\\KEYS\\host.crt"},
        // Any other kind chooses a certificate file but keeps the private-key wording.
        Kind{2,
             "filedialog initial=\"c:\\\\*.crt\" filter=\"Certificates (*.crt) " COMMON_TYPES "\" "
             "defext=\"crt\" "
             "flags=0x6 folder=\"C:\\\\\"",
             "Private Key Information", kKeyPrompt, "C:\\KEYS\\host.crt"}),
    [](const ::testing::TestParamInfo<Kind>& param) {
        // The case names become kind0, kind1 and kind2.
        return "kind" + std::to_string(param.param.kind);
    });

// A way of ending without a choice, and whether the name-space dialog must have opened before it.
struct Cancel {
    const char* script;
    bool nameSpaceDialogShown;
};

void PrintTo(const Cancel& cancel, std::ostream* out) {
    *out << cancel.script;
}

class KeyPathCancels : public KeyPath, public ::testing::WithParamInterface<Cancel> {};

// Every way of cancelling returns 1, writes only an empty path and leaves the name-space byte and
// every description byte as they were.
TEST_P(KeyPathCancels, GiveOneWithAnEmptyPathAndTheOtherBuffersUntouched) {
    m_script.set(GetParam().script);
    EXPECT_EQ(getKeyPath(0), 1) << m_script.text();
    EXPECT_EQ(m_path[0], '\0');
    EXPECT_EQ(m_nsid, kUntouchedNsid);
    EXPECT_TRUE(description_untouched());
    EXPECT_EQ(cwd(), root() + "/elsewhere");
    // Ways that get past the file dialog open dialog 137 exactly once; ways that cancel the file
    // dialog never open it.
    EXPECT_EQ(m_script.count("open dialog 137"), GetParam().nameSpaceDialogShown ? 1 : 0)
        << m_script.text();
}

INSTANTIATE_TEST_SUITE_P(
    Ways, KeyPathCancels,
    ::testing::Values(Cancel{"file-cancel\n", false},
                      // Browsing into a folder and then cancelling leaves nothing behind.
                      Cancel{"file \"KEYS\"\nfile-cancel\n", false},
                      Cancel{"file \"KEYS\\\\host\"\ntype 1018 \"typed\"\nclick 2\n", true},
                      Cancel{"file \"KEYS\\\\host\"\ntype 1018 \"typed\"\nkey Escape\n", true},
                      Cancel{"file \"KEYS\\\\host\"\nclose\n", true}),
    [](const ::testing::TestParamInfo<Cancel>& param) {
        // Cases are named by position, way0 to way4, because the scripts hold quotes and
        // backslashes.
        return "way" + std::to_string(param.index);
    });

// A file that is not there is refused in the file dialog itself, before the name-space
// dialog asks anything; the dialog stays for another name, or a cancel.
TEST_F(KeyPath, AMissingFileIsRefusedByTheFileDialogBeforeTheNameSpaceDialog) {
    // answer OK dismisses the not-found message; the file dialog is still open afterwards and
    // takes the file-cancel.
    m_script.set("file \"KEYS\\\\absent\"\nanswer OK\nfile-cancel\n");
    EXPECT_EQ(getKeyPath(0), 1) << m_script.text();
    // The message shows the full path, with the .key default extension added to the typed name.
    EXPECT_NE(m_script.find("msgbox text=\"C:\\\\KEYS\\\\absent.key\\nFile not found."), -1)
        << m_script.text();
    EXPECT_EQ(m_script.count("open dialog"), 0) << m_script.text();
    EXPECT_TRUE(description_untouched());
    EXPECT_STREQ(m_path, "");
    EXPECT_EQ(m_nsid, kUntouchedNsid);
    EXPECT_EQ(cwd(), root() + "/elsewhere");
}

TEST_F(KeyPath, APathThatDoesNotFitTheBufferIsAFailure) {
    // C:\ and a folder name that together leave no room for the file's name.
    const std::string folder(120, 'd');
    std::filesystem::create_directories(drive_c() + "/" + folder);
    std::ofstream(drive_c() + "/" + folder + "/k.key") << "material";
    m_script.set("file \"" + folder + "\\\\k\"\nclick 1\n");
    // This is a failure, not a cancel: the result is -1 and the description is written as an empty
    // string, while the name-space byte stays untouched.
    EXPECT_EQ(getKeyPath(0), -1) << m_script.text();
    EXPECT_EQ(m_path[0], '\0');
    EXPECT_EQ(m_nsid, kUntouchedNsid);
    EXPECT_STREQ(m_description, "");
}

TEST_F(KeyPath, TheDescriptionTakesThirtyTwoCharactersAndRefusesTheThirtyThird) {
    const std::string full(32, 'x');
    // 32 x's and a y are typed, then z is pasted, then the state is dumped and Enter pressed. The
    // field's limit of 32 keeps out both the y and the z.
    m_script.set("file \"KEYS\\\\host.key\"\ntype 1018 \"" + full +
                 "y\"\npaste 1018 \"z\"\ndump\n" + "key Enter\n");
    EXPECT_EQ(getKeyPath(0), 0) << m_script.text();
    EXPECT_EQ(std::string(m_description), full);
    EXPECT_NE(m_script.find("state 1018 class=edit text=\"" + full + "\""), -1) << m_script.text();
    // No message box: the extra characters are refused without any message.
    EXPECT_EQ(m_script.count("msgbox"), 0) << m_script.text();
}

TEST_F(KeyPath, ACurrentDirectoryTooLongToSaveIsLeftAsTheFileDialogLeftIt) {
    std::string deep = root();
    // The loop adds 41-character segments until the path passes 300 characters, e.g. a
    // 60-character root ends at 306 after six segments.
    while (deep.size() <= 300) {
        deep += "/" + std::string(40, 'n');
    }
    std::filesystem::create_directories(deep);
    ASSERT_EQ(_chdir(deep.c_str()), 0);
    m_script.set("file \"C:\\\\KEYS\\\\host\"\nclick 1\n");
    EXPECT_EQ(getKeyPath(0), 0) << m_script.text();
    // A directory that long is not restored; it stays at drive_c/KEYS, where the file dialog left
    // it.
    EXPECT_EQ(cwd(), drive_c() + "/KEYS");
}

TEST_F(KeyPath, WithoutAViewNothingIsShownAndTheResultIsCancelled) {
    // With VORN_UI set to none no dialog runs and the call returns 1, as a cancel does, with an
    // empty path.
    setenv("VORN_UI", "none", 1);
    EXPECT_EQ(getKeyPath(1), 1);
    EXPECT_EQ(m_path[0], '\0');
    EXPECT_TRUE(description_untouched());
}

} // namespace
