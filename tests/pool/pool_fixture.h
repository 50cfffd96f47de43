// Pool tests register a client against emulated cameras on their own
// loopback addresses; discovery is pointed at them through the environment
// and made short, so a pool build takes a fraction of a second.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/library_state.h"
#include "platform/clock.h"
#include "platform/socket.h"
#include "pool/camera_pool.h"
#include "core/camera_record.h"
#include "camera/discovery.h"
#include "camera/visibility_lists.h"
#include "qvcam.h"
#include "qvcon/diag.h"
#include "qvcon/frame.h"
#include "suite_fixture.h"
#include "transport/command_channel.h"

namespace pooltest {

constexpr uint32_t kTestDiscoveryMs = suite::kTestDiscoveryMs;

inline uint32_t Ip(const char* dotted) {
    sockaddr_in a{};
    plat::ParseAddress(dotted, &a);
    return ntohl(a.sin_addr.s_addr);
}

inline uint32_t RecordIp(uint32_t cn) { return ntohl(CP[cn].CamIpAddr.sin_addr.s_addr); }

inline std::string Preference(const char* name) {
    char text[2100] = "";
    QvfGetRegistryVal(name, text, sizeof text);
    return text;
}

// Generous bound of a wait for something a loaded machine gets to late.
constexpr uint32_t kEventWaitMs = 30000;

// Waits until done() holds, at most boundMs; true when it did.
inline bool WaitUntil(const std::function<bool()>& done, uint32_t boundMs = kEventWaitMs) {
    const uint64_t until = plat::GetTickCount64() + boundMs;
    while (!done()) {
        if (plat::GetTickCount64() >= until) return false;
        plat::Sleep(5);
    }
    return true;
}

// One pool-update pass on this thread, which counts as the pool-update
// thread while it runs.
inline ErrCode RunPass() {
    EnumThreadID.store(plat::GetCurrentThreadId());
    const ErrCode rc = QvUpdateCameraPool();
    EnumThreadID.store(0);
    return rc;
}

// A pass discovers for a short time, and on a loaded machine a camera's
// reply may come after it: passes run until done() holds after one, at most
// boundMs in all. The status of the last pass.
inline ErrCode PassUntil(const std::function<bool()>& done, uint32_t boundMs = kEventWaitMs) {
    const uint64_t until = plat::GetTickCount64() + boundMs;
    ErrCode rc = 0;
    do rc = RunPass();
    while (!done() && plat::GetTickCount64() < until);
    return rc;
}

// The descriptors this process has open.
inline size_t OpenDescriptors() {
    size_t n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

class PoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* root = std::getenv("QVCON_TEST_ROOT");
        repo_ = std::string(root ? root : "/tmp") + "/pool_repo";
        EnableDllMessages = 0;
        SetDiscoveryTimeForTest(kTestDiscoveryMs);
        QvfSetRegistryVal(kVisibleCamerasValue, "");
        QvfSetRegistryVal(kIgnoredCamerasValue, "");
        QvfSetRegistryVal(kDisableVisibleValue, "0");
        PointDiscovery();
    }

    void TearDown() override {
        EnumThreadID.store(0);
        while (registerClientCnt > 0) QvUnregisterClient(nullptr);
        for (auto& c : cams_) c->Stop();
        SetDiscoveryTimeForTest(0);
        EnableDllMessages = 0;
    }

    qvcam::Camera& StartCamera(const char* address, uint32_t serial, uint32_t model = 16001, int generation = 16) {
        qvcam::Config c;
        c.address = address;
        c.serial = serial;
        c.model = model;
        c.generation = generation;
        c.name = std::string("Cam") + std::to_string(serial);
        cams_.push_back(std::make_unique<qvcam::Camera>(c));
        if (!cams_.back()->Start()) ADD_FAILURE() << "emulated camera did not start on " << address;
        PointDiscovery();
        return *cams_.back();
    }

    // Discovery asks every started camera (none: a loopback port nobody
    // answers on); the attach port of the mode that needs one.
    void PointDiscovery(uint16_t attachPort = 0) {
        std::string targets;
        for (auto& c : cams_) {
            if (!targets.empty()) targets += ",";
            targets += c->config().address + ":" + std::to_string(c->DiscoveryPort());
        }
        setenv("QVCON_DISCOVERY_TARGET", targets.empty() ? "127.0.0.1:9" : targets.c_str(), 1);
        setenv("QVCON_LOCAL_ADDRS", "127.0.0.1", 1);
        if (attachPort)
            setenv("QVCON_ATTACH_PORT", std::to_string(attachPort).c_str(), 1);
        else
            unsetenv("QVCON_ATTACH_PORT");
        InitSock();
    }

    ErrCode Register(uint32_t callerVersion = 800) {
        return QvRegisterClientEx(nullptr, repo_.c_str(), 0, callerVersion);
    }

    std::string repo_;
    std::vector<std::unique_ptr<qvcam::Camera>> cams_;
};

}  // namespace pooltest
