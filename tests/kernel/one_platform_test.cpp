// A process has one platform: the host, the libraries it loads and the driver modules the
// kernel loads all run on the same kernel, so they share one handle table, one last error
// per thread and one process token.
#include <cstring>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <windows.h>

#include "kernel/privileges.h"
#include "loaded_library.h"
#include "scratch_root.h"

namespace {

using vorn::test::LoadedLibrary;
using vorn::test::ScratchRoot;

// The kernel library this test program runs on, and the name it gives a function of its.
struct KernelFunction {
    void* library = nullptr;
    const char* symbol = nullptr;
};

KernelFunction host_kernel_function(void* function) {
    Dl_info info{};
    if (dladdr(function, &info) == 0 || info.dli_sname == nullptr) {
        return {};
    }
    return {dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD), info.dli_sname};
}

TEST(OnePlatform, EveryModuleOfTheProcessCallsTheHostsKernel) {
    void* functions[] = {
        reinterpret_cast<void*>(&GetLastError), reinterpret_cast<void*>(&SetLastError),
        reinterpret_cast<void*>(&CreateFileA), reinterpret_cast<void*>(&CloseHandle),
        reinterpret_cast<void*>(&GetPrivateProfileStringA)};
    const char* modules[] = {QMDXSC32_PATH, PURGEX32_PATH, HANDLE_DRIVER_PATH};
    for (void* function : functions) {
        KernelFunction kernel = host_kernel_function(function);
        ASSERT_NE(kernel.library, nullptr) << "the platform's kernel is not a library of its own";
        for (const char* path : modules) {
            LoadedLibrary module(path);
            ASSERT_TRUE(module.loaded()) << path << ": " << dlerror();
            // The module's own name for the function leads to the host's kernel, never to a
            // copy inside the module (which would not be visible at all).
            void* own = module.entry<void*>(kernel.symbol);
            EXPECT_NE(own, nullptr) << path << " does not call " << kernel.symbol;
            EXPECT_EQ(own, dlsym(kernel.library, kernel.symbol)) << path << ": " << kernel.symbol;
        }
        dlclose(kernel.library);
    }
}

TEST(OnePlatform, AnExportLeavesItsLastErrorAndPrivilegesToTheHost) {
    std::string commandLine = GetCommandLineA();
    if (commandLine.find("-c") != std::string::npos) {
        GTEST_SKIP() << "this run's command line holds \"-c\", which PURGEX32 would take for "
                        "an uninstaller directory: "
                     << commandLine;
    }
    ScratchRoot root;
    // The extension's relative names (no uninstaller directory) land in a scratch folder.
    std::string here = root.root() + "/cwd";
    ASSERT_EQ(::mkdir(here.c_str(), 0700), 0);
    ASSERT_EQ(::chdir(here.c_str()), 0);
    LoadedLibrary purgex32(PURGEX32_PATH);
    auto uninitialize = purgex32.entry<int(WINAPI*)(DWORD, DWORD, DWORD)>("UninstUnInitialize");
    ASSERT_NE(uninitialize, nullptr);
    ASSERT_FALSE(vorn::kernel::privilege_enabled("SeShutdownPrivilege"));

    SetLastError(ERROR_INVALID_FUNCTION);
    EXPECT_EQ(uninitialize(0, 0, 0), 0);
    // Its last call records the restart request and clears the last error, and it enabled
    // the shutdown privilege in the process's token on the way.
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_TRUE(vorn::kernel::privilege_enabled("SeShutdownPrivilege"));
    std::string requests = ScratchRoot::read_host(root.root() + "/restart-requests").value_or("");
    EXPECT_NE(requests.find("shutdown-privilege=enabled"), std::string::npos) << requests;
}

TEST(OnePlatform, ADriverModuleWorksOnTheCallersHandleAndLeavesItsLastError) {
    ScratchRoot root;
    ScratchRoot::use_drivers(HANDLE_DRIVER_DIR);
    root.write("SHARED.TXT", "read by the driver");
    HANDLE file = CreateFileA("C:\\SHARED.TXT", GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    HANDLE device =
        CreateFileA("\\\\.\\HANDLES", 0, 0, nullptr, 0, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    ASSERT_NE(device, INVALID_HANDLE_VALUE);

    SetLastError(ERROR_SUCCESS);
    char out[64] = {};
    DWORD returned = 0;
    EXPECT_TRUE(
        DeviceIoControl(device, 1, &file, sizeof file, out, sizeof out - 1, &returned, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_STREQ(out, "read by the driver");
    EXPECT_EQ(returned, std::strlen("read by the driver"));
    EXPECT_TRUE(CloseHandle(device));
    EXPECT_TRUE(CloseHandle(file));
}

} // namespace
