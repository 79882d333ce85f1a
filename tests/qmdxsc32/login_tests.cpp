// The login dialog through the whole chain: Login32 loaded by name, the script view,
// tolvak32 and keymgrd over its socket.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <filesystem>

#include "dialog_script.h"
#include "keymgrd_fixture.h"
#include "loaded_library.h"
#include "no_terminal.h"
#include "qmdxsc32.h"

namespace {

using vorn::test::DialogScript;

// The whole line that each rejected attempt must produce, caption and style included.
const char* const kRejected =
    "msgbox text=\"The password entered is incorrect. Please enter the correct "
    "password.\" caption=\"PC-VORN Security for TCP/IP\" style=0x30";

// The password is set through a separate client session before any dialog runs.
void set_password(const char* password) {
    vorn::test::KeymgrSession client;
    ASSERT_EQ(client->passwordSet(0, password, ""), KMI_OK);
}

// Each test starts with keymgrd running and its password set to "right".
class Login : public vorn::test::KeymgrdTest {
protected:
    void SetUp() override {
        KeymgrdTest::SetUp();
        m_script = DialogScript(root());
        ASSERT_NE(m_login, nullptr) << dlerror();
        set_password("right");
    }

    int login() { return m_login(0); }

    vorn::test::LoadedLibrary m_library;
    Login32Function m_login = m_library.entry<Login32Function>("Login32");
    DialogScript m_script{""};
};

TEST_F(Login, AWrongPasswordIsRejectedAsOftenAsTypedAndTheRightOneEndsTheDialog) {
    // There are five attempts: "wrong", an empty field, a cleared field, "Right" and "right". The
    // first four are each followed by OK on the rejection message. The dump records the dialog
    // just after the first rejection.
    m_script.set(
        "type 1036 \"wrong\"\nclick 1\nanswer OK\ndump\n"
        "type 1036 \"\"\nkey Enter\nanswer OK\n" // an empty field goes to the key manager too
        "clear 1036\nkey Enter\nanswer OK\n"
        "type 1036 \"Right\"\nkey Enter\nanswer OK\n"
        "type 1036 \"right\"\nkey Enter\n");
    EXPECT_EQ(login(), 0);
    const std::string text = m_script.text();
    EXPECT_EQ(m_script.find("open dialog 148 title=\"PC-VORN Login\" sysmodal=1 help=1"), 0)
        << text;
    EXPECT_EQ(m_script.find("focus 1036"), 1) << text;
    // There are four rejections, so "Right" is refused like the others.
    EXPECT_EQ(m_script.count(kRejected), 4) << text;
    const int first = m_script.find(kRejected);
    // The wait cursor is the line just before the first rejection, so it is shown while the key
    // manager is asked.
    EXPECT_EQ(m_script.find("cursor wait"), first - 1) << text;
    EXPECT_NE(m_script.find("focus 1036", first), -1) << "the field has the focus again\n" << text;
    EXPECT_NE(m_script.find("state dialog 148 title=\"PC-VORN Login\"", first), -1) << text;
    // masked:5 with sel=0,5: the five characters of "wrong" stay in the field, all selected, so
    // the next typing replaces them.
    EXPECT_NE(
        m_script.find("state 1036 class=edit text=<masked:5> enabled=1 visible=1 focus=1 sel=0,5",
                      first),
        -1)
        << "the rejected text stays, selected\n"
        << text;
    EXPECT_NE(m_script.find("end dialog 148 code=1"), -1) << text;
    EXPECT_EQ(text.find("right"), std::string::npos) << "no password in the transcript";
    // Every wait cursor is matched by a return to the normal one, rejections included.
    EXPECT_EQ(m_script.count("cursor wait"), m_script.count("cursor normal"));
}

TEST_F(Login, AKeyManagerThatIsNotRunningGetsTheSameMessage) {
    // With keymgrd stopped, the failure gives the same rejection message; Escape then ends the
    // dialog with 1.
    ASSERT_TRUE(keymgrd().stop());
    m_script.set("type 1036 \"right\"\nkey Enter\nanswer OK\nkey Escape\n");
    EXPECT_EQ(login(), 1);
    EXPECT_EQ(m_script.count(kRejected), 1) << m_script.text();
}

TEST_F(Login, HelpIsItsOwnAndContextMenusShowNothingButTheFieldsOwnMenu) {
    // Help is asked twice, by F1 and by the help command. The context menu is asked on the dialog,
    // on -1, on OK and on the field; only the field's request may show a menu.
    m_script.set("key F1\nanswer OK\nhelp\nanswer OK\nrightclick\nrightclick -1\nrightclick 1\n"
                 "rightclick 1036\nkey Escape\n");
    EXPECT_EQ(login(), 1);
    const std::string text = m_script.text();
    EXPECT_EQ(m_script.count("msgbox text=\"Unlocks the key manager: type its password."), 2)
        << text;
    EXPECT_EQ(m_script.count("help"), 0) << text;
    EXPECT_EQ(m_script.count("menu"), 1) << text;
    EXPECT_NE(m_script.find("menu 1036"), -1) << text;
    EXPECT_EQ(m_script.count("error"), 0) << text;
}

TEST_F(Login, WithoutAViewLogin32ReturnsAtOnce) {
    // No terminal is set up for both calls, so unsetting VORN_UI still leaves no view, and the
    // second call also returns -1.
    const vorn::testing::NoTerminal noTerminal;
    setenv("VORN_UI", "none", 1);
    EXPECT_EQ(login(), -1);
    unsetenv("VORN_UI");
    EXPECT_EQ(login(), -1) << "no terminal and no display: no view";
}

// A listener on the key manager's socket that records whether anyone connected.
class Cancelling : public vorn::test::ScratchRootTest,
                   public ::testing::WithParamInterface<const char*> {
protected:
    // A non-blocking listener is bound at socket_path under root/run with mode 0700. Nothing
    // answers it, so any connect only waits in its queue.
    void SetUp() override {
        ScratchRootTest::SetUp();
        std::filesystem::create_directories(root() + "/run");
        chmod((root() + "/run").c_str(), 0700);
        m_listener = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copying at most one byte less than sun_path leaves the zeroed last byte as the
        // terminator.
        std::strncpy(address.sun_path, socket_path().c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(listen(m_listener, 4), 0);
    }
    void TearDown() override {
        close(m_listener);
        ScratchRootTest::TearDown();
    }
    bool contacted() const {
        // The listener is non-blocking, so accept returns at once: a queued connection means
        // someone connected, and -1 means nobody did.
        const int connection = accept(m_listener, nullptr, nullptr);
        if (connection >= 0) {
            close(connection);
        }
        return connection >= 0;
    }

    int m_listener = -1;
};

TEST_P(Cancelling, EndsWithOneAndContactsNothing) {
    vorn::test::LoadedLibrary library;
    const auto login = library.entry<Login32Function>("Login32");
    ASSERT_NE(login, nullptr);
    DialogScript script(root());
    // Text is typed first, so even a filled field must not reach the key manager when the dialog
    // is cancelled.
    script.set(std::string("type 1036 \"typed\"\n") + GetParam() + "\n");
    EXPECT_EQ(login(0), 1);
    EXPECT_FALSE(contacted());
    EXPECT_EQ(script.count("msgbox"), 0) << script.text();
    // code=2 is the dialog's cancel code, while the export returns 1.
    EXPECT_NE(script.find("end dialog 148 code=2"), -1) << script.text();
}

INSTANTIATE_TEST_SUITE_P(CancelEscapeAndClose, Cancelling,
                         ::testing::Values("click 2", "key Escape", "close"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                             return "way" + std::to_string(param.index);
                         });

} // namespace
