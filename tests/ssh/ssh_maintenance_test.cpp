// Maintenance against a real sshd and PuTTY's plink and pscp: what the camera
// receives, in order and from which account, what lands in its file system,
// what a failure stops, host keys, and that no password leaks.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "qvcon/maint.h"
#include "ssh_fixture.h"

namespace {

using sshtest::kCamera;
using sshtest::ReadFile;
using sshtest::SshTest;

// Qv16 package: the answer step, then B1-B8 as the user; the package arrives
// byte for byte; the operation's folder is gone; the host key is stored.
TEST_F(SshTest, Qv16PackageUpgrade) {
    std::string package;
    for (int i = 0; i < 5000; ++i) package += static_cast<char>(i * 7 % 256);
    const std::string path = LocalFile("cam-1.qvfw", package);
    EXPECT_EQ(QvUpgradeFirmware(kCamera, 16001, 1, path.c_str()), 0) << Log();
    const std::vector<std::string> expected = {
        "user|echo",
        "user|ls -lah /user/firmware/",
        "user|rm -f /user/firmware/*.qvfw",
        "user|scp -t /user/firmware",
        "user|chown user:users /user/firmware/cam-1.qvfw",
        "user|chmod 666 /user/firmware/cam-1.qvfw",
        "user|sync",
        "user|ls -lah /user/firmware/",
        "user|df",
    };
    EXPECT_EQ(Transcript(), expected);
    EXPECT_EQ(ReadFile(Sandbox() + "/user/firmware/cam-1.qvfw"), package);
    EXPECT_TRUE(NoOperationFolderLeft());
    EXPECT_TRUE(HostKeyStoredHere());
    const std::string log = Log();
    EXPECT_NE(log.find("===== Start firmware upgrade [Cam:0x7F000002] selector: 1"), std::string::npos);
    for (const char* pw : {sshtest::kRootPassword, sshtest::kUserPassword}) EXPECT_EQ(log.find(pw), std::string::npos);
}

// Family 7, five components on version 802: answer step and remount as root,
// the removals, the hosts line of 802, the copies and links, the fixed tail,
// the zImage kernel of platform class 3, the reboot last.
TEST_F(SshTest, FamilySevenListOfFiveFiles) {
    UseLegacyRoot();
    FirmwareFileList list{};
    std::snprintf(list.firmName, 260, "%s", LocalFile("main.v3", "MAIN").c_str());
    std::snprintf(list.fpgaName, 260, "%s", LocalFile("fpga.b7", "FPGA").c_str());
    std::snprintf(list.flashFpgaName, 260, "%s", LocalFile("flash.c1", "FLASH").c_str());
    std::snprintf(list.magName, 260, "%s", LocalFile("mag.any", "MAG").c_str());
    std::snprintf(list.fpga10gName, 260, "%s", LocalFile("x10g.d2", "X10G").c_str());
    std::snprintf(list.kernNameFla, 260, "%s", LocalFile("zImage", "KERNEL").c_str());
    EXPECT_EQ(QvUpgradeFirmwareList(kCamera, 802, &list), 0);
    // plink hands the camera its command's words joined by single blanks.
    const std::vector<std::string> t = Transcript();
    const std::vector<std::string> expected = {
        "root|echo",
        "root|mount -o remount -w /dev/mtdblock1 /",
        "root|rm -f /root/qv7/qv7", "root|rm -f /root/qv7/qv7.*", "root|sync",
        "root|rm -f /root/qv.bin", "root|rm -f /root/qv.*", "root|sync",
        "root|rm -f /root/qvflash.bin", "root|rm -f /root/qvflash.bin.*", "root|sync",
        "root|rm -f /root/fdhd.bin", "root|sync",
        "root|rm -f /root/qvx.bin", "root|rm -f /root/qvx.bin.*", "root|sync",
        "root|cat /etc/hosts > /dev/xil", "root|sync",
        "root|scp -t /root/qv7/qv7.v3", "root|cd /root/qv7; ln -sf qv7.v3 qv7", "root|sync",
        "root|scp -t /root/qv.bin.b7", "root|cd /root; ln -sf qv.bin.b7 qv.bin", "root|chmod 755 /root/qv.bin",
        "root|sync",
        "root|scp -t /root/qvflash.bin.c1", "root|cd /root; ln -sf qvflash.bin.c1 qvflash.bin", "root|sync",
        "root|scp -t /root/fdhd.bin", "root|chmod 755 /root/fdhd.bin", "root|sync",
        "root|scp -t /root/qvx.bin.d2", "root|cd /root; ln -sf qvx.bin.d2 qvx.bin", "root|sync",
        "root|chmod a+x /root/qv7/qv7", "root|chmod 755 /root/qv7/qv7", "root|sync",
        "root|mount -o remount -r /dev/mtdblock1 /",
        "root|ls -lah /root/*.*", "root|ls -lah /root/qv7/*.*", "root|df",
        "root|scp -t /etc", "root|/root/wkernel 1 /etc/zImage", "root|sync",
        "root|shutdown -r now",
    };
    EXPECT_EQ(t, expected);
    EXPECT_EQ(ReadFile(Sandbox() + "/root/qv7/qv7.v3"), "MAIN");
    EXPECT_EQ(ReadFile(Sandbox() + "/root/fdhd.bin"), "MAG");
    EXPECT_EQ(ReadFile(Sandbox() + "/etc/zImage"), "KERNEL");
    EXPECT_EQ(Log().find(sshtest::kLegacyPassword), std::string::npos);
    EXPECT_TRUE(NoOperationFolderLeft());
}

// Platform class 2 rewrites its kernel through /dev/mtd0 (vmlinux); only a
// kernel given: the answer step, the kernel commands and the reboot.
TEST_F(SshTest, FamilySevenVmlinuxKernel) {
    UseLegacyRoot();
    const std::string kernel = LocalFile("vmlinux", "VMLINUX");
    EXPECT_EQ(QvUpgradeFirmware(kCamera, 72, 7, kernel.c_str()), 0);
    const std::vector<std::string> t = Transcript();
    ASSERT_EQ(t.size(), 15u);
    EXPECT_EQ(t[0], "root|echo");
    EXPECT_EQ(t[1], "root|mount -o remount -r /dev/mtdblock1 /");
    EXPECT_EQ(t[2], "root|util/eraseall /dev/mtd0");
    EXPECT_EQ(t[4], "root|scp -t /dev/mtd0");
    EXPECT_EQ(t[6], "root|if [ ! -c /dev/qvvideo ]; then mknod /dev/qvvideo c 10 195; fi");
    EXPECT_EQ(t.back(), "root|shutdown -r now");
    EXPECT_EQ(ReadFile(Sandbox() + "/dev/mtd0"), "VMLINUX");
}

// Type 5 copies the magazine file only, then the fixed tail and the reboot;
// a kernel alone on a platform-class-3 camera sends no remount before its
// zImage commands (only the answer step that reaches the camera).
TEST_F(SshTest, FamilySevenSingleComponents) {
    UseLegacyRoot();
    EXPECT_EQ(QvUpgradeFirmware(kCamera, 802, 5, LocalFile("magazine", "MAG").c_str()), 0);
    const std::vector<std::string> magazine = {
        "root|echo",
        "root|mount -o remount -w /dev/mtdblock1 /",
        "root|rm -f /root/fdhd.bin", "root|sync",
        "root|cat /etc/hosts > /dev/xil", "root|sync",
        "root|scp -t /root/fdhd.bin", "root|chmod 755 /root/fdhd.bin", "root|sync",
        "root|chmod a+x /root/qv7/qv7", "root|chmod 755 /root/qv7/qv7", "root|sync",
        "root|mount -o remount -r /dev/mtdblock1 /",
        "root|ls -lah /root/*.*", "root|ls -lah /root/qv7/*.*", "root|df",
        "root|shutdown -r now",
    };
    EXPECT_EQ(Transcript(), magazine);
    EXPECT_EQ(ReadFile(Sandbox() + "/root/fdhd.bin"), "MAG");

    sshtest::WriteFile(state_ + "/transcript", "", 0666);
    EXPECT_EQ(QvUpgradeFirmware(kCamera, 802, 7, LocalFile("zImage-2", "K").c_str()), 0);
    const std::vector<std::string> kernel = {
        "root|echo", "root|scp -t /etc", "root|/root/wkernel 1 /etc/zImage-2", "root|sync", "root|shutdown -r now",
    };
    EXPECT_EQ(Transcript(), kernel);
    EXPECT_TRUE(NoOperationFolderLeft());
}

// A failure at any slot stops the sequence: one read-only remount follows,
// nothing is linked or booted, and the result is -315.
TEST_F(SshTest, FailureStopsAndRemountsReadOnly) {
    UseLegacyRoot();
    struct Case {
        const char* rule;
        const char* lastSent;
    };
    const Case cases[] = {
        {"exit 1 scp -t /root/qv7", "root|scp -t /root/qv7/qv7.v3"},   // the copy did not arrive
        {"exit 2 rm -f /root/qv7/qv7.*", "root|rm -f /root/qv7/qv7.*"},
        {"exit 1 mount -o remount -w", "root|mount -o remount -w /dev/mtdblock1 /"},
    };
    for (const Case& c : cases) {
        sshtest::WriteFile(state_ + "/transcript", "", 0666);
        sshtest::WriteFile(state_ + "/faults", "", 0666);
        Fault(c.rule);
        FirmwareFileList list{};
        std::snprintf(list.firmName, 260, "%s", LocalFile("main.v3", "MAIN").c_str());
        EXPECT_EQ(QvUpgradeFirmwareList(kCamera, 802, &list), -315) << c.rule;
        const std::vector<std::string> t = Transcript();
        ASSERT_GE(t.size(), 2u) << c.rule;
        EXPECT_EQ(t[t.size() - 2], c.lastSent) << c.rule;
        EXPECT_EQ(t.back(), "root|mount -o remount -r /dev/mtdblock1 /") << c.rule;
        EXPECT_EQ(std::count_if(t.begin(), t.end(), [](const std::string& l) { return l.find("ln -sf") != l.npos; }),
                  0)
            << c.rule;
        EXPECT_TRUE(NoOperationFolderLeft()) << c.rule;
    }
}

// Refusals send nothing and leave no folder behind.
TEST_F(SshTest, RefusalsSendNothing) {
    const std::string qvfw = LocalFile("ok.qvfw", "P");
    struct Case {
        uint32_t camVer, type;
        std::string path;
        ErrCode expected;
        const char* why;
    };
    const Case cases[] = {
        {16001, 9, qvfw, 136, "type 9"},
        {16001, 12, qvfw, 136, "type 12"},
        {16001, 0, qvfw, 0, "type 0 only checks the tools"},
        {802, 1, qvfw, 114, "a package for a family-7 camera"},
        {16001, 1, LocalFile("-rf.qvfw", "P"), 114, "a name that reads as an option"},
        {16001, 1, LocalFile("a;reboot.qvfw", "P"), 114, "a name with a shell character"},
        {16001, 1, LocalFile("a b.qvfw", "P"), 114, "a name with a blank"},
        {16001, 1, "/no/such/file.qvfw", 114, "a missing package"},
        {802, 2, LocalFile("main.v;x", "P"), 114, "an extension with a shell character"},
        {802, 2, LocalFile("main.v3", "P"), 114, "no legacy root password configured"},
        {16001, 2, LocalFile("main.v3", "P"), 114, "a Qv16 camera with a family-7 file"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QvUpgradeFirmware(kCamera, c.camVer, c.type, c.path.c_str()), c.expected) << c.why;
        EXPECT_TRUE(Transcript().empty()) << c.why;
        EXPECT_TRUE(NoOperationFolderLeft()) << c.why;
    }
    FirmwareFileList list{};
    std::snprintf(list.firmName, 260, "%s", qvfw.c_str());
    std::snprintf(list.fpgaName, 260, "%s", qvfw.c_str());
    EXPECT_EQ(QvUpgradeFirmwareList(kCamera, 16001, &list), 114) << "a Qv16 list with fpgaName";
    FirmwareFileList none{};
    EXPECT_EQ(QvUpgradeFirmwareList(kCamera, 802, &none), 114) << "an empty family-7 list";
    EXPECT_TRUE(Transcript().empty());
    EXPECT_TRUE(NoOperationFolderLeft());
}

// The host key is stored at first contact; once the camera shows another
// key, every operation fails at its first command and sends nothing more.
TEST_F(SshTest, ChangedHostKeyStopsEveryOperation) {
    EXPECT_EQ(QvfSetDate(kCamera, 0), 0);
    EXPECT_TRUE(HostKeyStoredHere());
    const std::string stored = ReadFile(home_ + "/.putty/sshhostkeys");
    ASSERT_TRUE(RestartSshd("b"));
    sshtest::WriteFile(state_ + "/transcript", "", 0666);
    char text[128];
    EXPECT_EQ(QvfSetDate(kCamera, 0), -315);
    EXPECT_EQ(QvfGetDate(kCamera, text, sizeof text), -315);
    EXPECT_EQ(QvUpgradeFirmware(kCamera, 16001, 1, LocalFile("a.qvfw", "P").c_str()), -315);
    EXPECT_EQ(QvfGetLoaderInfoFile(kCamera, (home_ + "/loader.log").c_str()), -315);
    EXPECT_TRUE(Transcript().empty()) << "a camera with another key got a command";
    EXPECT_EQ(ReadFile(home_ + "/.putty/sshhostkeys"), stored) << "the changed key was accepted";
    EXPECT_TRUE(NoOperationFolderLeft());
}

// Time 0 is 1 Jan 1970 00:00:00, set as root; the date read back is the
// camera's own text.
TEST_F(SshTest, DateSetAndRead) {
    EXPECT_EQ(QvfSetDate(kCamera, 0), 0);
    const std::vector<std::string> expected = {"user|echo", "root|date -u 010100001970.00"};
    EXPECT_EQ(Transcript(), expected);
    char text[64] = "x";
    EXPECT_EQ(QvfGetDate(kCamera, text, sizeof text), 0);
    EXPECT_STREQ(text, "Sat Mar  7 12:34:56 UTC 2026");
    char small[4];
    EXPECT_EQ(QvfGetDate(kCamera, small, sizeof small), 0);
    EXPECT_STREQ(small, "Sat");
    EXPECT_TRUE(NoOperationFolderLeft());
}

// The loader information file travels both ways byte for byte; a download
// that fails leaves the local file as it was.
TEST_F(SshTest, LoaderFileRoundTrip) {
    const std::string camera = Sandbox() + "/factory/firmware/loaderinfo/loader.log";
    std::string text = "loader 1\n";
    for (int i = 0; i < 300; ++i) text += "line " + std::to_string(i) + " \t\x01\xff\n";
    sshtest::WriteFile(camera, text, 0666);
    const std::string local = home_ + "/got/loader.log";
    std::filesystem::create_directories(home_ + "/got");
    EXPECT_EQ(QvfGetLoaderInfoFile(kCamera, local.c_str()), 0);
    EXPECT_EQ(ReadFile(local), text);
    sshtest::WriteFile(local, "changed\n");
    EXPECT_EQ(QvfSaveLoaderInfoFile(kCamera, local.c_str()), 0);
    EXPECT_EQ(ReadFile(camera), "changed\n");

    Fault("exit 1 scp -f");
    EXPECT_EQ(QvfGetLoaderInfoFile(kCamera, local.c_str()), -315);
    EXPECT_EQ(ReadFile(local), "changed\n") << "a failed download replaced the local file";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home_ + "/got"), {}), 1) << "a staging file is left";
    EXPECT_EQ(QvfGetLoaderInfoFile(kCamera, ""), 142);
    EXPECT_EQ(QvfSaveLoaderInfoFile(kCamera, (home_ + "/none").c_str()), 142);
}

// The battery record: a dead state stays as it is; an Ok state or none gets
// one dead line ending CR LF; a failed or cut-off download never goes back.
TEST_F(SshTest, BatteryRecord) {
    const std::string camera = Sandbox() + "/factory/firmware/loaderinfo/loader.log";
    struct Case {
        std::string file;
        const char* rule;
        ErrCode expected;
        int linesAdded;
    };
    const Case cases[] = {
        {"a\n1/02/2020 10:00:00 AM | Battery: Dead |\r\n", "", 0, 0},
        {"a\nBattery: Dead\nBattery: Ok\n", "", 0, 1},
        {"a\nb\n", "", 0, 1},
        {"a\nb\n", "exit 1 scp -f", -315, 0},
        {"a\nb", "", 142, 0},   // cut off: no final LF
        {"", "", 142, 0},
    };
    for (const Case& c : cases) {
        sshtest::WriteFile(state_ + "/faults", "", 0666);
        if (*c.rule) Fault(c.rule);
        sshtest::WriteFile(camera, c.file, 0666);
        sshtest::WriteFile(state_ + "/transcript", "", 0666);
        EXPECT_EQ(QvfUpdateBatteryStatus(kCamera, 1), c.expected) << c.file;
        const std::string after = ReadFile(camera);
        if (c.linesAdded == 0) {
            EXPECT_EQ(after, c.file) << c.file;
        } else {
            ASSERT_EQ(after.compare(0, c.file.size(), c.file), 0) << c.file;
            const std::string added = after.substr(c.file.size());
            EXPECT_EQ(std::count(added.begin(), added.end(), '\n'), 1) << added;
            EXPECT_NE(added.find(" | Battery: Dead |\r\n"), std::string::npos) << added;
            EXPECT_EQ(added.size() - added.find(" | Battery: Dead |\r\n"), 20u) << added;
        }
        const std::vector<std::string> t = Transcript();
        const bool sentBack =
            std::any_of(t.begin(), t.end(), [](const std::string& l) { return l.find("scp -t") != l.npos; });
        EXPECT_EQ(sentBack, c.expected == 0) << c.file;
        EXPECT_TRUE(NoOperationFolderLeft()) << c.file;
    }
}

// Whether process `name` (a /proc entry) is a child, grandchild, ... of this one.
bool DescendsFromThisProcess(const char* name) {
    long pid = std::strtol(name, nullptr, 10);
    const long self = static_cast<long>(getpid());
    for (int depth = 0; pid > 1 && depth < 16; ++depth) {
        const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) return false;
        long parent = 0;
        char state = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %ld", &state, &parent) != 2) return false;
        if (parent == self) return true;
        pid = parent;
    }
    return false;
}

// No password on the command line of a running plink (held open by a slow
// camera command), nor in the maintenance log or a PipeExec log.
TEST_F(SshTest, NoPasswordLeaks) {
    Fault("sleep 3 date");
    std::atomic<bool> done{false};
    std::thread slow([&] {
        char text[64];
        QvfGetDate(kCamera, text, sizeof text);
        done = true;
    });
    bool sawPlink = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done && std::chrono::steady_clock::now() < end) {
        if (DIR* proc = opendir("/proc")) {
            while (dirent* e = readdir(proc)) {
                const std::string cmdline = ReadFile(std::string("/proc/") + e->d_name + "/cmdline");
                if (cmdline.find("plink") == std::string::npos) continue;
                // Only this test's own processes: another test run on the
                // machine may put a password on a command line on purpose.
                if (!DescendsFromThisProcess(e->d_name)) continue;
                sawPlink = true;
                for (const char* pw : {sshtest::kRootPassword, sshtest::kUserPassword})
                    EXPECT_EQ(cmdline.find(pw), std::string::npos) << "a password on plink's command line";
            }
            closedir(proc);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    slow.join();
    EXPECT_TRUE(sawPlink);
    EXPECT_EQ(QvfUpdateBatteryStatus(kCamera, 1), -315);   // the sandbox has no loader file to fetch
    const std::string pipeLog = home_ + "/pipe.log";
    const std::string line = std::string("plink -ssh -pw ") + sshtest::kUserPassword + " user@127.0.0.2 echo " +
                             sshtest::kUserPassword;
    EXPECT_EQ(QvfPipeExec("127.0.0.2", line.c_str(), pipeLog.c_str()), 0);
    EXPECT_NE(Transcript().back().find("echo tavk"), std::string::npos);
    for (const std::string& log : {Log(), ReadFile(pipeLog)})
        for (const char* pw : {sshtest::kRootPassword, sshtest::kUserPassword})
            EXPECT_EQ(log.find(pw), std::string::npos) << log;
}

}  // namespace
