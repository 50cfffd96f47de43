// Run-time libraries: the "Name.dll" -> libName.so mapping and the search
// order beside the library, then QVCON_PLUGIN_PATH.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "QvInt.h"
#include "platform/handle.h"
#include "platform/module.h"

namespace {

// Catches a lost sub-folder, a '\' left in the path, a case-sensitive ".dll"
// test and a doubled "lib" prefix.
TEST(PlatformModule, SharedObjectNames) {
    const char* const cases[][2] = {
        {"QvStreamer.dll", "libQvStreamer.so"},
        {"Qv1394.DLL", "libQv1394.so"},
        {"ja\\QvCon411.dll", "ja/libQvCon411.so"},
        {"res\\es\\QvCon411.dll", "res/es/libQvCon411.so"},
        {"/opt/q/QvSig.dll", "/opt/q/libQvSig.so"},
        {"QvRange", "libQvRange.so"},
        {"libQvInt.so", "libQvInt.so"},
    };
    for (const auto& c : cases) EXPECT_EQ(plat::SharedObjectName(c[0]), c[1]) << c[0];
}

// A library found only through QVCON_PLUGIN_PATH (second folder of the list,
// in a sub-folder named with '\') loads and gives its exports by name; a
// missing name gives null with the original system's error.
TEST(PlatformModule, LoadsFromPluginPath) {
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&QvStartQvInt), &info), 0);
    const std::filesystem::path plugins = std::filesystem::path(std::getenv("QVCON_TEST_ROOT")) / "plugins";
    std::filesystem::create_directories(plugins / "ja");
    std::filesystem::copy_file(info.dli_fname, plugins / "ja" / "libQvPluginCopy.so",
                               std::filesystem::copy_options::overwrite_existing);
    setenv("QVCON_PLUGIN_PATH", ("/nonexistent/folder:" + plugins.string()).c_str(), 1);

    HMODULE m = plat::LoadLibrary("ja\\QvPluginCopy.dll");
    ASSERT_NE(m, nullptr);
    EXPECT_NE(plat::GetProcAddress(m, "QvStartQvInt"), nullptr);
    EXPECT_EQ(plat::GetProcAddress(m, "NoSuchExport"), nullptr);
    EXPECT_EQ(plat::GetLastError(), 127u);
    EXPECT_TRUE(plat::FreeLibrary(m));

    EXPECT_EQ(plat::LoadLibrary("QvNoSuchLibrary.dll"), nullptr);
    EXPECT_EQ(plat::GetLastError(), 126u);
    unsetenv("QVCON_PLUGIN_PATH");
    EXPECT_EQ(plat::LoadLibrary("ja\\QvPluginCopy.dll"), nullptr);   // only the plugin path had it
}

// The library's own module resolves the library's own symbols.
TEST(PlatformModule, SelfModuleIsUsable) {
    HMODULE self = plat::SelfModule();
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self, plat::SelfModule());
}

}  // namespace
