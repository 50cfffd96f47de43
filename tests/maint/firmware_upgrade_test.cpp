// Firmware upgrades that need no camera: an extended package goes to the
// support tool with its arguments, whatever the case of its extension.
#include <gtest/gtest.h>

#include <string>

#include "maint/firmware_upgrade.h"
#include "maint/maint_fixture.h"
#include "qvcon/maint.h"

namespace {

using mainttest::MaintTest;
using mainttest::ReadFile;
using mainttest::WriteFile;

class MaintFirmware : public MaintTest {};

TEST_F(MaintFirmware, ExtendedPackageGoesToTheSupportTool) {
    const std::string package = dir_ + "/pkg.QvFwX";
    WriteFile(package, "PKG");
    EXPECT_EQ(QvUpgradeFirmware(0x7F000001, 16001, 1, package.c_str()), -313) << "no support tool configured";
    const std::string seen = dir_ + "/support.args";
    WriteFile(tools_ + "/support", "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > " + seen + "\nexit ${SUPPORT_EXIT:-0}\n",
              0755);
    setenv("QVCON_SUPPORT_TOOL", (tools_ + "/support").c_str(), 1);
    EXPECT_EQ(QvUpgradeFirmware(0x7F000001, 16001, 1, package.c_str()), 0);
    const std::string args = ReadFile(seen);
    EXPECT_NE(args.find("-n" + package + "\n-i127.0.0.1\n-f"), std::string::npos) << args;
    EXPECT_NE(args.find("/Qvfwx\n-l" + repo_ + "/Quorvan Ostrand.log\n"), std::string::npos) << args;
    setenv("SUPPORT_EXIT", "3", 1);
    EXPECT_EQ(QvUpgradeFirmware(0x7F000001, 16001, 1, package.c_str()), -315) << "a failed upgrade is no success";
    unsetenv("SUPPORT_EXIT");
    EXPECT_EQ(Calls(), "") << "plink or pscp ran for an extended package";
}

// Names that may enter a camera command, and local paths as pscp gets them.
TEST(MaintNames, CameraNamesAndLocalPaths) {
    for (const char* ok : {"cam-1.qvfw", "A_b.9", "", ".bin"}) EXPECT_TRUE(SafeCameraName(ok)) << ok;
    for (const char* bad : {"-rf", "a b", "a;b", "a$b", "a/b", "a\"b", "a\nb", "ä"}) EXPECT_FALSE(SafeCameraName(bad)) << bad;
    std::string local;
    EXPECT_TRUE(LocalPathForTool("/x/host:file", &local));
    EXPECT_EQ(local, "/x/host:file");
    EXPECT_TRUE(LocalPathForTool("-x", &local));
    EXPECT_EQ(local[0], '/');
    EXPECT_FALSE(LocalPathForTool("/a\"b", &local));
    EXPECT_FALSE(LocalPathForTool("", &local));
    EXPECT_EQ(ExtensionOf("/a.b/c"), "");
    EXPECT_EQ(ExtensionOf("/a/c.tar.gz"), ".gz");
}

}  // namespace
