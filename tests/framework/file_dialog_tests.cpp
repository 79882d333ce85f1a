// The file dialog: how a typed or given name becomes the chosen file, what the view is
// shown (the folder it opens on, the file types), the names it refuses, and the current
// directory it leaves behind.
#include <direct.h>
#include <filesystem>
#include <fstream>

#include <afxwin.h>

#include "afx/seams.h"
#include "script_run.h"

namespace {

class FileDialog : public ScriptRun {
protected:
    void SetUp() override {
        ScriptRun::SetUp();
        std::filesystem::create_directories(drive_c() + "/KEYS/SUB");
        std::ofstream(drive_c() + "/KEYS/host.key") << "key";
        std::ofstream(drive_c() + "/top.key") << "key";
        std::ofstream(drive_c() + "/new.name") << "named";
        ASSERT_EQ(_chdir(root().c_str()), 0);
        // The person's home is drive C's folder, and no file was chosen before.
        const char* home = std::getenv("HOME");
        m_home = home ? std::optional<std::string>(home) : std::nullopt;
        setenv("HOME", drive_c().c_str(), 1);
        vorn::afx::seams::forget_file_dialog_folder();
    }

    void TearDown() override {
        if (m_home) {
            setenv("HOME", m_home->c_str(), 1);
        } else {
            unsetenv("HOME");
        }
        vorn::afx::seams::forget_file_dialog_folder();
        ScriptRun::TearDown();
    }

    std::string drive_c() const { return root() + "/drive_c"; }

    static std::string cwd() {
        char buffer[4096];
        return _getcwd(buffer, sizeof buffer) ? buffer : "";
    }

    // The folder=... of each filedialog line of the transcript, in order.
    std::vector<std::string> folders_asked() {
        std::vector<std::string> folders;
        for (const std::string& line : transcript()) {
            const std::size_t at = line.find(" folder=\"");
            if (line.rfind("filedialog ", 0) == 0 && at != std::string::npos) {
                folders.push_back(line.substr(at + 9, line.size() - at - 10));
            }
        }
        return folders;
    }

    std::optional<std::string> m_home;
};

struct Answer {
    const char* script;
    const char* path;      // what GetPathName gives
    const char* directory; // the current directory afterwards, under drive C
};

void PrintTo(const Answer& answer, std::ostream* out) {
    *out << answer.script;
}

class FileDialogAnswers : public FileDialog, public ::testing::WithParamInterface<Answer> {};

TEST_P(FileDialogAnswers, BecomeTheFullPathAndItsFolderBecomesCurrent) {
    script(GetParam().script);
    CFileDialog dialog(TRUE, "key", "c:\\*.key", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       "Private Keys (dh.key) ||");
    ASSERT_EQ(dialog.DoModal(), IDOK) << transcript_text();
    EXPECT_EQ(std::string(dialog.GetPathName()), GetParam().path) << transcript_text();
    EXPECT_EQ(cwd(), drive_c() + GetParam().directory);
    EXPECT_EQ(find_line("error"), -1) << transcript_text();
}

INSTANTIATE_TEST_SUITE_P(
    Names, FileDialogAnswers,
    ::testing::Values(
        // A name without an extension gets the default one, in the folder shown.
        Answer{"file \"top\"\n", "C:\\top.key", ""},
        // A name with an extension keeps it.
        Answer{"file \"new.name\"\n", "C:\\new.name", ""},
        // A name that names no file is refused at once, and the next one taken.
        Answer{"file \"missing\"\nanswer OK\nfile \"top\"\n", "C:\\top.key", ""},
        // Components are found whatever their case, as on the platform.
        Answer{"file \"c:\\\\keys\\\\HOST\"\n", "C:\\KEYS\\host.key", "/KEYS"},
        Answer{"file \"keys/sub/../host.key\"\n", "C:\\KEYS\\host.key", "/KEYS"},
        Answer{"file \"\\\\KEYS\\\\host\"\n", "C:\\KEYS\\host.key", "/KEYS"},
        // Browsing: a folder or a pattern is opened, and the next name is taken there.
        Answer{"file \"KEYS\"\nfile \"host\"\n", "C:\\KEYS\\host.key", "/KEYS"},
        Answer{"file \"KEYS\"\nfile \"SUB\"\nfile \"..\\\\..\\\\top\"\n", "C:\\top.key", ""},
        Answer{"file \"C:\\\\KEYS\\\\*.key\"\nfile \"host\"\n", "C:\\KEYS\\host.key", "/KEYS"}),
    [](const ::testing::TestParamInfo<Answer>& param) {
        return "answer" + std::to_string(param.index);
    });

TEST_F(FileDialog, AHostPathIsShownInWindowsForm) {
    script("file \"" + drive_c() + "/KEYS/host.key\"\n");
    CFileDialog dialog(TRUE, "key", "c:\\*.key");
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(std::string(dialog.GetPathName()), "C:\\KEYS\\host.key");
}

// An open dialog offers, after the caller's file types, the common ones of key and
// certificate files and every file, each once.
TEST_F(FileDialog, TheViewIsShownTheInitialNameTheFilterLabelsAndTheFolder) {
    script("file \"KEYS\"\nfile-cancel\n");
    CFileDialog dialog(TRUE, "crt", "c:\\*.crt", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       "Certificates (*.crt)|*.crt|All files|*.*||ignored|*.x|");
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    const auto lines = transcript();
    ASSERT_EQ(lines.size(), 2U) << transcript_text();
    const std::string types = "Certificates (*.crt)|All files|PEM files (*.pem)|DER files "
                              "(*.der)|Certificate files (*.cer)|Public values (*.pub)";
    EXPECT_EQ(lines[0], "filedialog initial=\"c:\\\\*.crt\" filter=\"" + types +
                            "\" defext=\"crt\" flags=0x6 folder=\"C:\\\\\"");
    EXPECT_EQ(lines[1], "filedialog initial=\"c:\\\\*.crt\" filter=\"" + types +
                            "\" defext=\"crt\" flags=0x6 folder=\"C:\\\\KEYS\"");
}

// It opens in the person's home; once a file is chosen, where that file was, for the rest
// of the process; a home that is not there gives the current folder.
TEST_F(FileDialog, OpensInTheHomeFolderThenWhereTheLastFileWasChosen) {
    setenv("HOME", (drive_c() + "/KEYS/SUB").c_str(), 1);
    script("file \"C:\\\\KEYS\\\\host.key\"\nfile-cancel\nfile \"\\\\top\"\n");
    for (const INT_PTR code : {IDOK, IDCANCEL, IDOK}) {
        CFileDialog dialog(TRUE, "key", "c:\\*.key");
        EXPECT_EQ(dialog.DoModal(), code) << transcript_text();
    }
    EXPECT_EQ(folders_asked(),
              (std::vector<std::string>{"C:\\\\KEYS\\\\SUB", "C:\\\\KEYS", "C:\\\\KEYS"}))
        << transcript_text();
}

TEST_F(FileDialog, WithoutAHomeFolderItOpensInTheCurrentOne) {
    setenv("HOME", (drive_c() + "/gone").c_str(), 1);
    ASSERT_EQ(_chdir((drive_c() + "/KEYS/SUB").c_str()), 0);
    script("file-cancel\n");
    CFileDialog dialog(TRUE, "key", "c:\\*.key");
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(folders_asked(), std::vector<std::string>{"C:\\\\KEYS\\\\SUB"}) << transcript_text();
}

// An open dialog refuses a name that names no file in a message box, before its caller
// asks anything more, and asks again in the same folder; a save dialog takes a new name.
TEST_F(FileDialog, AnOpenDialogRefusesAMissingFileAtOnce) {
    script("file \"KEYS\\\\gone.pub\"\nanswer OK\nfile-cancel\nfile \"fresh\"\n");
    CFileDialog open(TRUE, "key", "c:\\*.key");
    EXPECT_EQ(open.DoModal(), IDCANCEL) << transcript_text();
    EXPECT_NE(find_line("msgbox text=\"C:\\\\KEYS\\\\gone.pub\\nFile not found.\\nCheck the file "
                        "name and try again.\" caption=\"Open\" style=0x30"),
              -1)
        << transcript_text();
    EXPECT_EQ(folders_asked(), (std::vector<std::string>{"C:\\\\", "C:\\\\"})) << transcript_text();

    CFileDialog save(FALSE, "pem", "c:\\*.pem");
    EXPECT_EQ(save.DoModal(), IDOK) << transcript_text();
    EXPECT_EQ(std::string(save.GetPathName()), "C:\\fresh.pem");
}

struct Unanswered {
    const char* ui; // null: the script
    const char* script;
    const char* error; // null: none
};

void PrintTo(const Unanswered& entry, std::ostream* out) {
    *out << entry.script;
}

class FileDialogUnanswered : public FileDialog, public ::testing::WithParamInterface<Unanswered> {};

TEST_P(FileDialogUnanswered, ChoosesNothingAndStaysWhereItWas) {
    script(GetParam().script);
    if (GetParam().ui) {
        setenv("VORN_UI", GetParam().ui, 1);
    }
    CFileDialog dialog(TRUE, "key", "c:\\*.key");
    EXPECT_EQ(dialog.DoModal(), IDCANCEL) << transcript_text();
    EXPECT_EQ(std::string(dialog.GetPathName()), "");
    EXPECT_EQ(cwd(), root());
    if (GetParam().error) {
        EXPECT_NE(find_line(GetParam().error), -1) << transcript_text();
    } else {
        EXPECT_EQ(find_line("error"), -1) << transcript_text();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileDialogUnanswered,
    ::testing::Values(Unanswered{nullptr, "file \"KEYS\"\nfile-cancel\n", nullptr},
                      Unanswered{nullptr, "click 1\nfile \"top\"\n",
                                 "error line 1: a file dialog is open"},
                      Unanswered{nullptr, "file\n", "error line 1: wrong arguments for file"},
                      Unanswered{nullptr, "file \"KEYS\"\n",
                                 "error line 2: the script ended while a window is open"},
                      Unanswered{"none", "", nullptr}),
    [](const ::testing::TestParamInfo<Unanswered>& param) {
        return "case" + std::to_string(param.index);
    });

} // namespace
