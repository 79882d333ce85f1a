// The export frame: results, and framework exceptions while a dialog is built.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <winuser.h>

#include "afx/seams.h"
#include "dialog_script.h"
#include "keymgrd_fixture.h"
#include "qmdxsc32.h"

// The library's mapping from a dialog's end code to an export's result, declared here so it can be
// tested on its own.
int MapDialogResult(INT_PTR endCode);

namespace {

using vorn::test::DialogScript;

// Only IDOK and IDCANCEL have results of their own, 0 and 1. Every other code, -1 and 0 among
// them, gives -1.
TEST(MapDialogResult, ConfirmedCancelledAndEverythingElse) {
    const struct {
        INT_PTR code;
        int result;
    } cases[] = {{IDOK, 0}, {IDCANCEL, 1}, {-1, -1}, {0, -1}, {3, -1}, {7, -1}};
    for (const auto& entry : cases) {
        EXPECT_EQ(MapDialogResult(entry.code), entry.result) << entry.code;
    }
}

using Frame = vorn::test::ScratchRootTest;

// The seam makes building the dialog fail, and no dialog is opened. The same Escape script then
// gives 1 once the seam is reset, which shows the failed call left nothing that stops the next
// one.
TEST_F(Frame, RunningOutOfMemoryWhileBuildingTheDialogGivesMinusOneAndTheHostGoesOn) {
    DialogScript script(root());
    script.set("key Escape\n");
    vorn::afx::seams::fail_dialog_construction(true);
    EXPECT_EQ(Login32(0), -1);
    vorn::afx::seams::fail_dialog_construction(false);
    EXPECT_EQ(script.count("open dialog"), 0);
    EXPECT_EQ(Login32(0), 1) << script.text();
}

// F1 and the caption's help button show what the dialog is for and its keys, in a message
// box over it that the person closes; the dialog then goes on as it was.
using Help = vorn::test::KeymgrdTest;

// Each script asks for help twice, once by F1 and once by the help command, and answers each box
// with OK. So the purpose must appear in exactly two message boxes, after the dialog opened, with
// no separate help window, no error and a single end of the dialog.
TEST_F(Help, EveryDialogsHelpSaysWhatItIsForAndItsKeys) {
    std::filesystem::create_directories(root() + "/drive_c");
    std::ofstream(root() + "/drive_c/peer.key") << "key";
    char text[1024] = "";
    char other[1024] = "";
    unsigned char nsid = 0;
    vorn_name_t name{};
    const std::string noAttributes(1, '\0');
    const struct {
        int dialog;
        const char* script; // before the help is asked for
        const char* purpose;
        std::function<int()> run;
    } cases[] = {
        {148, "", "Unlocks the key manager", [] { return Login32(0); }},
        {131, "", "Sets the password", [&] { return ChgPasswd32(text, other, 0); }},
        {135, "", "Creates a private key", [&] { return GenLocalKey32(text, other, 0); }},
        {137, "file \"C:\\\\peer.key\"\n", "Names what the chosen file",
         [&] { return GetKeyPath32(0, text, &nsid, other, 0); }},
        {132, "", "Shows a stored key",
         [&] { return ShowKeyAttr32(1, &name, noAttributes.data(), 0); }},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.dialog);
        // A script of its own: the view reads a script once, when VORN_UI names it.
        const std::string directory = root() + "/" + std::to_string(entry.dialog);
        std::filesystem::create_directories(directory);
        DialogScript script(directory);
        script.set(std::string(entry.script) + "key F1\nanswer OK\nhelp\nanswer OK\nkey Escape\n");
        entry.run();
        const std::string box = std::string("msgbox text=\"") + entry.purpose;
        EXPECT_EQ(script.count(box), 2) << script.text();
        const int first = script.find(box);
        EXPECT_NE(script.text().find("Keys: "), std::string::npos) << script.text();
        EXPECT_GT(first, script.find("open dialog " + std::to_string(entry.dialog)))
            << script.text();
        EXPECT_EQ(script.count("help window"), 0) << script.text();
        EXPECT_EQ(script.count("error"), 0) << script.text();
        EXPECT_EQ(script.count("end dialog " + std::to_string(entry.dialog)), 1) << script.text();
    }
}

// nm -D --defined-only lists the dynamic symbols the library defines, one per line with the name
// last.
TEST(Exports, TheLibraryExportsExactlyTheFiveEntryPoints) {
    std::FILE* listing = popen("nm -D --defined-only '" QMDXSC32_PATH "'", "r");
    ASSERT_NE(listing, nullptr);
    std::set<std::string> names;
    char line[512];
    while (std::fgets(line, sizeof line, listing)) {
        std::string text(line);
        const auto name = text.find_last_of(' ');
        // The name runs from after the last space to the last character that is not a line end.
        // Its length is that end's position minus the space's position.
        names.insert(text.substr(name + 1, text.find_last_not_of("\r\n") - name));
    }
    // A non-zero status means nm failed, and the set of names read would not be the whole list.
    ASSERT_EQ(pclose(listing), 0);
    EXPECT_EQ(names, (std::set<std::string>{"ChgPasswd32", "GenLocalKey32", "GetKeyPath32",
                                            "Login32", "ShowKeyAttr32"}));
}

} // namespace
