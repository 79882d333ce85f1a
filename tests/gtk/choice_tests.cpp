// The choice of view: a choice that cannot be served is said once on standard error with
// its cause, and GTK is loaded only when the desktop view is chosen and can be served.
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <link.h>
#include <memory>
#include <string>
#include <unistd.h>

#include "user/view.h"
#include "view_module.h"

namespace {

// dl_iterate_phdr visits every loaded object; GTK counts as loaded when any of their names
// contains "libgtk-3".
bool gtk_loaded() {
    bool found = false;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            // dlpi_name can be null or empty, for instance for the main program.
            if (info->dlpi_name &&
                std::string(info->dlpi_name).find("libgtk-3") != std::string::npos) {
                *static_cast<bool*>(data) = true;
            }
            // Returning 0 lets the walk go on through every object even after a match.
            return 0;
        },
        &found);
    return found;
}

class ViewChoice : public ::testing::Test {
protected:
    // The view directory points at the GTK build, neither display variable is set, and standard
    // input comes from /dev/null, so no choice can be served by a display or a terminal.
    void SetUp() override {
        ::setenv("VORN_VIEW_PATH", GTK_VIEW_DIRECTORY, 1);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        // Standard input is no terminal here, whatever runs the test.
        m_savedInput = ::dup(STDIN_FILENO);
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, STDIN_FILENO);
        ::close(null);
    }
    // The real standard input saved in SetUp is put back and its copy closed, so later tests see
    // it again.
    void TearDown() override {
        ::dup2(m_savedInput, STDIN_FILENO);
        ::close(m_savedInput);
    }

    // The view made for the choice, and what was said on standard error meanwhile.
    static std::string chosen(const char* choice, bool& made) {
        // Standard error is captured only while the view is made; unique_ptr deletes any view that
        // did get made.
        testing::internal::CaptureStderr();
        std::unique_ptr<vorn::user::View> view(vorn_create_view(choice));
        made = view != nullptr;
        return testing::internal::GetCapturedStderr();
    }

private:
    // This stays -1 until SetUp saves the real standard input.
    int m_savedInput = -1;
};

TEST_F(ViewChoice, AChoiceThatCannotBeServedIsSaidOnceWithItsCause) {
    struct Case {
        const char* choice;
        const char* display;
        const char* said;
    };
    // A tree built without GTK (the 32-bit one) names that cause before the display.
    const bool built = ::access(GTK_VIEW_DIRECTORY "/gtk.so", R_OK) == 0;
    // Without a display, "gtk" is refused for whichever reason comes first, "desktop" is not a
    // known name, and "terminal" is refused because standard input is /dev/null.
    const Case cases[] = {
        {"gtk", nullptr,
         built ? "vorn: VORN_UI=gtk: no display (DISPLAY and WAYLAND_DISPLAY are unset); no "
                 "dialog can be shown\n"
               : "vorn: VORN_UI=gtk: the desktop view was not built (GTK 3 was not found); no "
                 "dialog can be shown\n"},
        {"desktop", nullptr,
         "vorn: VORN_UI=desktop: unknown view (script:<file>, terminal, gtk or none); no dialog "
         "can be shown\n"},
        {"terminal", nullptr,
         "vorn: VORN_UI=terminal: standard input is not a terminal; no dialog can be shown\n"},
    };
    // The first call must print the exact line and make no view; the second call with the same
    // choice must print nothing.
    for (const Case& each : cases) {
        bool made = true;
        EXPECT_EQ(chosen(each.choice, made), each.said) << each.choice;
        EXPECT_FALSE(made) << each.choice;
        // Once: the same choice again says nothing more.
        EXPECT_EQ(chosen(each.choice, made), "") << each.choice;
    }
    // Refusing "gtk" for want of a display still must not load GTK.
    EXPECT_FALSE(gtk_loaded());
}

TEST_F(ViewChoice, NoneAndUnsetWithoutDisplayOrTerminalAreQuietAndLoadNoGtk) {
    bool made = true;
    // Both "none" and an empty choice make no view and print nothing.
    EXPECT_EQ(chosen("none", made), "");
    EXPECT_FALSE(made);
    EXPECT_EQ(chosen("", made), "");
    EXPECT_FALSE(made);
    EXPECT_FALSE(gtk_loaded());
}

TEST_F(ViewChoice, ADisplayThatCannotBeOpenedIsNamed) {
    // This check needs the GTK module to exist, so it is skipped where the module was not built.
    if (::access(GTK_VIEW_DIRECTORY "/gtk.so", R_OK) != 0) {
        GTEST_SKIP() << "the desktop view was not built (GTK 3 not found at configure time)";
    }
    // A display number no server listens on.
    ::setenv("DISPLAY", ":9731", 1);
    bool made = true;
    // The display named in the message is the very value that was put in DISPLAY.
    EXPECT_EQ(chosen("gtk", made),
              "vorn: VORN_UI=gtk: cannot open the display \":9731\"; no dialog can be shown\n");
    EXPECT_FALSE(made);
}

TEST_F(ViewChoice, AMissingModuleIsNamedWhereItWasLookedFor) {
    ::setenv("DISPLAY", ":9731", 1);
    ::setenv("VORN_VIEW_PATH", "/nonexistent/views", 1);
    bool made = true;
    const std::string said = chosen("gtk", made);
    EXPECT_FALSE(made);
    EXPECT_NE(said.find("vorn: VORN_UI=gtk: "), std::string::npos) << said;
    // Depending on the build, the message names the path that was looked in or says the view was
    // not built.
    EXPECT_TRUE(said.find("/nonexistent/views/gtk.so") != std::string::npos ||
                said.find("was not built") != std::string::npos)
        << said;
    // A module that cannot be found must leave GTK unloaded.
    EXPECT_FALSE(gtk_loaded());
}

TEST_F(ViewChoice, AModuleAnsweringWithAViewOfAnotherVersionIsRefused) {
    if (::access(GTK_VIEW_DIRECTORY "/gtk.so", R_OK) != 0) {
        GTEST_SKIP() << "the desktop view was not built (GTK 3 not found at configure time)";
    }
    ::setenv("DISPLAY", ":9731", 1);
    ::setenv("VORN_VIEW_PATH", OTHER_VERSION_VIEW_DIRECTORY, 1);
    bool made = true;
    const std::string said = chosen("gtk", made);
    EXPECT_FALSE(made);
    // The module in that directory reports one version above kModelAccessVersion; with a
    // kModelAccessVersion of 3, the message must contain "(4, not 3)".
    const std::string versions = "(" + std::to_string(vorn::views::kModelAccessVersion + 1) +
                                 ", not " + std::to_string(vorn::views::kModelAccessVersion) + ")";
    EXPECT_NE(said.find(OTHER_VERSION_VIEW_DIRECTORY "/gtk.so serves views of another version " +
                        versions),
              std::string::npos)
        << said;
}

} // namespace
