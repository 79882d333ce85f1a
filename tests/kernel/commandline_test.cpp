// GetCommandLineA gives back the arguments of a process as the host received them.
#include <gtest/gtest.h>

#include "kernel/paths.h"
#include "scratch_root.h"

namespace {

TEST(CommandLine, JoinsAndQuotesRealArguments) {
    vorn::test::ScratchRoot root;
    // The program is named in Windows form; this one lies outside drive C, so under Z:.
    std::string program = vorn::kernel::windows_path(PRINT_COMMAND_LINE).value();
    ASSERT_EQ(program.substr(0, 3), "Z:\\");
    struct Case {
        std::vector<std::string> args;
        std::string line; // after the program and a blank
    } cases[] = {
        {{"-cC:\\PROD\\PURGEX32.DLL"}, "-cC:\\PROD\\PURGEX32.DLL"},
        // As the Windows shell passes it: the quotes are part of the argument.
        {{"-c\"C:\\PROD\\PURGEX32.DLL\""}, "-c\"C:\\PROD\\PURGEX32.DLL\""},
        {{"-c\"C:\\Program Files\\P\\PURGEX32.DLL\""}, "-c\"C:\\Program Files\\P\\PURGEX32.DLL\""},
        {{"two words", "tab\there", "C:\\Program Files\\"},
         "\"two words\" \"tab\there\" \"C:\\Program Files\\\""},
        {{"", "say \"hi\"", "a\\\"b"}, "\"\" say \"hi\" a\\\"b"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {PRINT_COMMAND_LINE};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        auto run = vorn::test::run_program(argv);
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(run.output, program + " " + c.line);
    }
}

} // namespace
