// Time-outs of the command and data channels: the camera's base command
// time-out and the measured-speed-free data time-out, each scaled by a
// registry coefficient that a user raises for slow links.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "transport/cmd_timeouts.h"

#include "qvcon/diag.h"
#include "core/camera_record.h"
#include "transport/command_channel.h"

namespace {

constexpr double kDefaultDataSpeed = 100000.0;   // bytes/s used for time-outs

struct Coefficients {
    std::mutex mutex;
    bool loaded = false;
    double com = 1.0;
    double data = 1.0;
};
Coefficients& Coeffs() {
    static Coefficients c;
    return c;
}

// A preference read as text with "%lf"; 1.0 when absent, empty or unusable
// (a coefficient of 0 or below would make every exchange time out at once).
double ReadCoefficient(const char* name) {
    char text[64] = {};
    if (QvfGetRegistryVal(name, text, sizeof text) != 0) return 1.0;
    text[sizeof text - 1] = 0;
    double v = 0;
    if (std::sscanf(text, "%lf", &v) != 1 || !std::isfinite(v) || v <= 0) return 1.0;
    return v;
}

const Coefficients& Loaded() {
    Coefficients& c = Coeffs();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (!c.loaded) {
        c.com = ReadCoefficient("ComTOCoeff");
        c.data = ReadCoefficient("DataSpCoeff");
        c.loaded = true;
    }
    return c;
}

uint32_t ToMs(double v) {
    if (!(v > 0)) return 0;
    if (v >= 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(std::llround(v));
}

bool Uses10gPath(const CameraRecord& r) {
    return r.Cam10gIp != 0 && r.Cam10gIp == ntohl(r.CamIpAddr.sin_addr.s_addr);
}

}  // namespace

double ComTOCoeff() { return Loaded().com; }
double DataSpCoeff() { return Loaded().data; }

void ResetTimeOutCoefficientsForTest() {
    Coefficients& c = Coeffs();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.loaded = false;
}

uint32_t CommandTimeOut(uint32_t cn) {
    if (cn >= kMaxCameras) return 0;
    return ToMs(static_cast<double>(CP[cn].BaseCmdTimeOut) * ComTOCoeff());
}

uint32_t AdjustCmdTimeOut(uint32_t cn, uint32_t t) { return std::max(t, CommandTimeOut(cn)); }

uint32_t DataTimeOut(uint32_t cn, uint64_t bytes) {
    const double coeff = DataSpCoeff();
    const uint32_t floor = ToMs(coeff * 1000.0);
    if (cn >= kMaxCameras) return floor;
    const CameraRecord& r = CP[cn];
    const double speed = r.DataSpeed > 0 ? r.DataSpeed : kDefaultDataSpeed;
    uint32_t t = ToMs(static_cast<double>(bytes) * coeff * 1000.0 / speed);
    if (Uses10gPath(r)) t /= 10;
    return std::max(t, floor);
}

uint32_t FullFrameTimeOut(uint32_t cn) {
    if (cn >= kMaxCameras) return 0;
    const Capabilities& caps = CP[cn].Caps;
    const uint64_t bytes = static_cast<uint64_t>(caps.xmax) * caps.ymax * 3;
    return std::max(DataTimeOut(cn, bytes), CommandTimeOut(cn));
}
