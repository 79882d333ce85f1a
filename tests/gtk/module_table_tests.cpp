// The desktop module checks the model table it is handed before it uses any of it: a
// table of another version or a smaller size is refused, saying both.
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>

#include "view_module.h"

namespace {

using vorn::views::kModelAccessVersion;
using vorn::views::ModelAccess;

class ModuleTable : public ::testing::Test {
protected:
    void SetUp() override {
        // No display: a table the module takes goes on to fail at the display, never further.
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        m_module = ::dlopen(GTK_VIEW_MODULE, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        ASSERT_NE(m_module, nullptr) << ::dlerror();
        m_create = reinterpret_cast<vorn::views::CreateViewModule>(
            ::dlsym(m_module, vorn::views::kCreateViewModule));
        ASSERT_NE(m_create, nullptr);
    }

    // The reason the module gave for making no view.
    std::string refusal(const ModelAccess* table) {
        char why[256];
        std::memset(why, 'x', sizeof why);
        vorn::views::ViewModuleTable view{};
        EXPECT_FALSE(m_create(table, &view, why, sizeof why));
        EXPECT_EQ(view.view, nullptr);
        EXPECT_NE(std::memchr(why, '\0', sizeof why), nullptr) << "the reason is not terminated";
        return why;
    }

    void* m_module = nullptr;
    vorn::views::CreateViewModule m_create = nullptr;
};

TEST_F(ModuleTable, ATableOfAnotherVersionOrSizeIsRefusedNamingBoth) {
    const std::string mine = "version " + std::to_string(kModelAccessVersion);
    const struct {
        std::uint32_t version;
        std::uint32_t size;
        std::string said;
    } cases[] = {
        {kModelAccessVersion + 1, sizeof(ModelAccess),
         mine + ", not version " + std::to_string(kModelAccessVersion + 1)},
        {kModelAccessVersion - 1, sizeof(ModelAccess),
         mine + ", not version " + std::to_string(kModelAccessVersion - 1)},
        {0, 0, mine + ", not version 0"},
        {kModelAccessVersion, sizeof(ModelAccess) - sizeof(void*),
         std::to_string(sizeof(ModelAccess)) + " bytes, not " +
             std::to_string(sizeof(ModelAccess) - sizeof(void*))},
        // The table fits: the module goes on, and stops at the missing display.
        {kModelAccessVersion, sizeof(ModelAccess), "cannot open the display"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + "/" + std::to_string(c.size));
        ModelAccess table{};
        table.version = c.version;
        table.size = c.size;
        const std::string why = refusal(&table);
        EXPECT_NE(why.find(c.said), std::string::npos) << why;
    }
}

TEST_F(ModuleTable, NoTableIsRefused) {
    EXPECT_EQ(refusal(nullptr), "the view module was given no model table");
}

TEST_F(ModuleTable, AShortBufferStillGetsATerminatedReason) {
    ModelAccess table{};
    table.version = kModelAccessVersion + 7;
    table.size = sizeof table;
    char why[12];
    vorn::views::ViewModuleTable view{};
    EXPECT_FALSE(m_create(&table, &view, why, sizeof why));
    EXPECT_EQ(std::string(why), "the view mo");
}

} // namespace
