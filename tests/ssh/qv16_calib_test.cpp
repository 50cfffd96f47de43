// A Qv16 camera's calibration maps through a real sshd and PuTTY's pscp:
// the files that land in the camera's /user/settings, the maps that come
// back from them, the local staging file gone after each copy, a failed copy
// that changes nothing, and no password in the debug log. The camera's
// command channel is the emulated camera on the same address.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/camera_record.h"
#include "diag/debug_log.h"
#include "diag/log_sink.h"
#include "core/status_codes.h"
#include "qvcam.h"
#include "qvcon/settings.h"
#include "settings/stg_flash.h"
#include "ssh_fixture.h"
#include "transport/emu_fixture.h"

namespace {

using sshtest::ReadFile;

constexpr uint32_t kCn = 0;
constexpr uint32_t kW = 1280, kH = 800;   // the emulated Qv16 sensor

class Qv16CalibSsh : public sshtest::SshTest {
protected:
    void SetUp() override {
        SshTest::SetUp();
        if (HasFatalFailure()) return;
        qvcam::Config c;
        c.address = "127.0.0.2";
        c.model = 16001;
        c.serial = 21001;
        cam_ = std::make_unique<qvcam::Camera>(c);
        ASSERT_TRUE(cam_->Start());
        emu::ResetRecord(kCn);
        CameraRecord& r = CP[kCn];
        r.CameraKind = kKindEthernet;
        r.CamVer = 16001;
        r.Serial = 21001;
        r.FirmwareVersion = 700;
        r.CamIpAddr = plat::MakeAddress(emu::LoopbackIp("127.0.0.2"), cam_->CommandPort());
        r.BaseCmdTimeOut = 3000;
        r.DataSpeed = 100000.0;
        r.ComSock = emu::ConnectTo(*cam_);
        ASSERT_NE(r.ComSock, plat::kInvalidSocket);
        r.Caps.xmax = kW;
        r.Caps.ymax = kH;
        r.Caps.mdepths = 0x1000;   // 12-bit memory: offsets go to the file times 65535 / 4095
        RecountCameras();
    }
    void TearDown() override {
        CameraRecord& r = CP[kCn];
        r.pPixOffOrig = nullptr, r.PixOffOrigBytes = 0, r.pPixGainOrig = nullptr, r.PixGainOrigBytes = 0;
        r.pHardAdj = nullptr;
        CloseCameraSockets(kCn);
        emu::ResetRecord(kCn);
        RecountCameras();
        if (cam_) cam_->Stop();
        SshTest::TearDown();
    }

    std::string CameraFile(const std::string& name) const { return Sandbox() + "/user/settings/" + name; }
    bool NothingStaged() const {
        for (const char* name : {"offsets-16001", "gains-16001"})
            if (std::filesystem::exists(repo_ + "/" + name)) return false;
        return true;
    }
    // A calibration file as the format gives it: header, big-endian values.
    static std::string Pgm(const std::vector<uint16_t>& values) {
        std::string f = "P5 " + std::to_string(kW) + " " + std::to_string(kH) + " 65535\n";
        for (uint16_t v : values) f += static_cast<char>(v >> 8), f += static_cast<char>(v & 0xFF);
        return f;
    }

    std::unique_ptr<qvcam::Camera> cam_;
};

// Offsets (12-bit codes and bad pixels) and gains go up as the files the
// format describes and come back as they were; each copy's local file goes.
TEST_F(Qv16CalibSsh, MapsTravelByteForByte) {
    const size_t n = size_t{kW} * kH;
    std::vector<uint16_t> offsets(n), gains(n);
    for (size_t i = 0; i < n; ++i) {
        offsets[i] = static_cast<uint16_t>((i * 2654435761u >> 13) % 4096);
        gains[i] = static_cast<uint16_t>(12000 + (i * 40503u >> 7) % 9000);
    }
    offsets[3] = 65535, gains[4] = 65535, offsets[5] = 4095;
    const uint32_t bytes = static_cast<uint32_t>(2 * n);

    ASSERT_EQ(WriteOffsetsToFlash(kCn, 0, offsets.data(), 0, bytes), 0) << Log();
    ASSERT_EQ(WriteGainsToFlash(kCn, 0, gains.data(), 0, bytes), 0) << Log();
    EXPECT_TRUE(NothingStaged());
    // The offsets left-aligned to 16 bits, rounded; the largest one kept an
    // offset (65,534), a bad pixel kept bad.
    std::vector<uint16_t> scaled(n);
    for (size_t i = 0; i < n; ++i) {
        const double s = std::trunc(offsets[i] * static_cast<double>(65535.0f / 4095.0f) + 0.5);
        scaled[i] = offsets[i] == 65535 ? 65535 : static_cast<uint16_t>(std::min(s, 65534.0));
    }
    EXPECT_TRUE(ReadFile(CameraFile("offsets-16001")) == Pgm(scaled));
    EXPECT_TRUE(ReadFile(CameraFile("gains-16001")) == Pgm(gains));

    std::vector<uint16_t> offsetsBack(n, 7), gainsBack(n, 7);
    EXPECT_EQ(ReadOffsetsFromFlash(kCn, 0, offsetsBack.data(), 0, bytes), 0) << Log();
    EXPECT_EQ(ReadGainsFromFlash(kCn, 0, gainsBack.data(), 0, bytes), 0) << Log();
    EXPECT_TRUE(offsetsBack == offsets);
    EXPECT_TRUE(gainsBack == gains);
    EXPECT_TRUE(NothingStaged());
    EXPECT_TRUE(NoOperationFolderLeft());

    const std::vector<std::string> t = Transcript();
    auto count = [&](const std::string& what) {
        return std::count_if(t.begin(), t.end(), [&](const std::string& l) { return l.find(what) != l.npos; });
    };
    EXPECT_EQ(count("user|scp -t /user/settings/offsets-16001"), 1) << "as the camera's user";
    EXPECT_EQ(count("user|scp -t /user/settings/gains-16001"), 1);
    EXPECT_EQ(count("user|scp -f /user/settings/offsets-16001"), 1);
    EXPECT_EQ(count("user|scp -f /user/settings/gains-16001"), 1);
    EXPECT_EQ(count("root|"), 0);
}

// The whole copy of a Qv16 camera: no settings image, the two maps as
// files between the commit commands, and the read that takes them back.
TEST_F(Qv16CalibSsh, WholeCopyWritesAndReadsTheFiles) {
    const size_t n = size_t{kW} * kH;
    std::vector<uint16_t> offsets(n, 1000), gains(n, 16384);
    gains[0] = 65535;
    HardAdj hardAdj{};
    CameraRecord& r = CP[kCn];
    r.pHardAdj = &hardAdj;
    r.pPixOffOrig = offsets.data(), r.PixOffOrigBytes = 2 * n;
    r.pPixGainOrig = gains.data(), r.PixGainOrigBytes = 2 * n;
    cam_->ClearRequests();
    ASSERT_EQ(QvfWriteStgFlash(kCn, 0), 0) << Log();
    std::vector<std::string> commits;
    for (const std::string& l : cam_->Requests())
        if (l == "bupdate" || l == "wupdate" || l.rfind("wrset", 0) == 0) commits.push_back(l.substr(0, 7));
    EXPECT_EQ(commits, (std::vector<std::string>{"bupdate", "wupdate"}));
    EXPECT_TRUE(std::filesystem::exists(CameraFile("offsets-16001")));
    EXPECT_TRUE(std::filesystem::exists(CameraFile("gains-16001")));

    std::fill(offsets.begin(), offsets.end(), 0);
    std::fill(gains.begin(), gains.end(), 0);
    EXPECT_GE(QvfReadStgFlash(kCn, 0), 0) << Log();
    EXPECT_EQ(std::count(offsets.begin(), offsets.end(), 1000), static_cast<long>(n));
    EXPECT_EQ(gains[0], 65535);
    EXPECT_EQ(std::count(gains.begin(), gains.end(), 16384), static_cast<long>(n - 1));
    EXPECT_TRUE(NothingStaged());
}

// A copy the camera refuses: its code, the map as it was, nothing staged;
// and the call log of the copies never shows the user's password.
TEST_F(Qv16CalibSsh, FailedCopyChangesNothingAndNoPasswordIsLogged) {
    ResetLogForTest();
    DebSetRegistryVal("qvcon", 1);
    OpenLog();
    const size_t n = size_t{kW} * kH;
    std::vector<uint16_t> map(n, 77);
    ASSERT_EQ(WriteGainsToFlash(kCn, 0, map.data(), 0, static_cast<uint32_t>(2 * n)), 0) << Log();
    // The camera sends no file (pscp itself reports nothing): no map to read.
    Fault("exit 1 scp -f");
    std::vector<uint16_t> back(n, 5);
    EXPECT_EQ(ReadGainsFromFlash(kCn, 0, back.data(), 0, static_cast<uint32_t>(2 * n)), qv::kCannotReadFile);
    EXPECT_EQ(std::count(back.begin(), back.end(), 5), static_cast<long>(n));
    EXPECT_TRUE(NothingStaged());
    // No SSH server: the copy's own failure.
    ASSERT_TRUE(sshtest::RunHarness({"stop", state_}));
    EXPECT_EQ(ReadOffsetsFromFlash(kCn, 0, back.data(), 0, static_cast<uint32_t>(2 * n)), qv::kCameraUpdateFailed);
    EXPECT_EQ(WriteGainsToFlash(kCn, 0, map.data(), 0, static_cast<uint32_t>(2 * n)), qv::kCameraUpdateFailed);
    EXPECT_EQ(std::count(back.begin(), back.end(), 5), static_cast<long>(n));
    EXPECT_TRUE(NothingStaged());
    CloseLog();
    DebSetRegistryVal("qvcon", 0);
    const std::string log = ReadFile(repo_ + "/QvCon.log");
    ResetLogForTest();
    EXPECT_NE(log.find("WriteCalibToQv16Camera"), std::string::npos) << "the copies are in the call log";
    EXPECT_NE(log.find("ReadCalibFromQv16Camera exits hRetAcc = -315"), std::string::npos) << log;
    EXPECT_EQ(log.find(sshtest::kUserPassword), std::string::npos) << log;
    EXPECT_EQ(log.find(sshtest::kRootPassword), std::string::npos);
}

}  // namespace
