// I/O port descriptors that simulated cameras of the port-carrying models get
// in place of the "info.port%d" texts a real camera reports, and the port
// count named in a camera's features text.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>

#include "pool/port_descriptors.h"

#include "params/aux_ports.h"
#include "params/models.h"
#include "pool/add_camera.h"
#include "core/camera_record.h"

namespace {

constexpr uint32_t kSimulatedPortCount = 6;

// The six descriptors of the first set, in port order.
constexpr const char* kFirstSetPorts[kSimulatedPortCount] = {
    "iodhv 0 trigger",
    "ai 0 tcin",
    "io 1 strobe eventin memgatein fsyncio ready tcout pretrigin runstopin auxtrigin mstrobe autotrig swtrig "
    "recording core_event core_memgate core_fsync core_pretrigger core_runstop core_auxtrig core_trigger",
    "io 4 fsyncio strobe eventin memgatein ready tcout pretrigin runstopin auxtrigin mstrobe autotrig swtrig "
    "recording core_event core_memgate core_fsync core_pretrigger core_runstop core_auxtrig core_trigger",
    "iod 2 ready strobe eventin memgatein fsyncio tcout pretrigin runstopin auxtrigin mstrobe autotrig swtrig "
    "recording core_event core_memgate core_fsync core_pretrigger core_runstop core_auxtrig core_trigger",
    "io 3 tcout strobe eventin memgatein fsyncio ready pretrigin runstopin auxtrigin mstrobe autotrig swtrig "
    "recording core_event core_memgate core_fsync core_pretrigger core_runstop core_auxtrig core_trigger",
};

// The second set keeps ports 0, 1, 2 and 4 and has no ports 3 and 5.
constexpr const char* kSecondSetPorts[kSimulatedPortCount] = {
    kFirstSetPorts[0], kFirstSetPorts[1], kFirstSetPorts[2], "", kFirstSetPorts[4], "",
};

const char* const* PortsOfVersion(uint32_t camVer) {
    switch (SimulatedPortSet(camVer)) {
        case SimPortSet::First: return kFirstSetPorts;
        case SimPortSet::Second: return kSecondSetPorts;
        case SimPortSet::None: break;
    }
    return nullptr;
}

}  // namespace

bool FillSimulatedPortDescriptors(uint32_t cn) {
    if (cn >= kMaxCameras) return false;
    CameraRecord& r = CP[cn];
    const char* const* ports = PortsOfVersion(r.CamVer);
    if (!ports) return false;
    r.PortCount = kSimulatedPortCount;
    for (uint32_t i = 0; i < kSimulatedPortCount; ++i) {
        std::strncpy(r.PortDescriptor[i], ports[i], sizeof r.PortDescriptor[i] - 1);
        r.PortDescriptor[i][sizeof r.PortDescriptor[i] - 1] = 0;
    }
    for (uint32_t i = 0; i < kSimulatedPortCount; ++i) {
        r.PortNumber[i] = GetPortNumber(cn, i);
        r.PortSignalCount[i] = GetPortSignalCount(cn, i);
    }
    return true;
}

uint32_t PortCountFromFeatures(const char* features) {
    if (!features) return 0;
    const std::string_view text(features);
    constexpr std::string_view kWord = "ports";
    for (size_t at = text.find(kWord); at != std::string_view::npos; at = text.find(kWord, at + 1)) {
        // Only the word itself counts, not the end of a longer word.
        if (at > 0 && !std::isspace(static_cast<unsigned char>(text[at - 1]))) continue;
        const char* number = features + at + kWord.size();
        errno = 0;
        char* end = nullptr;
        const long long n = std::strtoll(number, &end, 10);
        if (end == number) return 0;
        if (errno == ERANGE || n < 0 || n > static_cast<long long>(kMaxPorts)) return kMaxPorts;
        return static_cast<uint32_t>(n);
    }
    return 0;
}
