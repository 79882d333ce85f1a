// libpurgex32.so exports the two entry points and nothing else.
#include <gtest/gtest.h>
#include <set>
#include <sstream>

#include "scratch_root.h"

namespace {

TEST(Exports, ExactlyTheTwoEntryPoints) {
    if (::access("/usr/bin/nm", X_OK) != 0) {
        GTEST_SKIP() << "nm (binutils) is not installed";
    }
    // Only defined dynamic symbols are listed, so whatever the library imports is left out.
    auto run = vorn::test::run_program({"/usr/bin/nm", "-D", "--defined-only", PURGEX32_LIBRARY});
    ASSERT_EQ(run.status, 0) << run.output;
    std::set<std::string> names;
    std::istringstream lines(run.output);
    std::string address, type, name;
    // Each line reads as address, type and name; because whole sets are compared, any extra export
    // fails the test.
    while (lines >> address >> type >> name) {
        names.insert(name);
    }
    EXPECT_EQ(names, (std::set<std::string>{"UninstInitialize", "UninstUnInitialize"}));
}

} // namespace
