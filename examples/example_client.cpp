// A short client of the library: registers, lists the cameras of the pool
// with a few of their values, and unregisters.
//
// By default it first starts an emulated camera on 127.0.0.2 and points the
// library's discovery at it, so it runs on any machine:
//     qvcon_example [repository folder]
// With --no-emulator it uses whatever cameras the network has (discovery
// then broadcasts on the computer's networks):
//     qvcon_example --no-emulator [repository folder]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "QvCon.h"
#include "qvcam.h"
#include "read_image.h"

namespace {

constexpr uint32_t kCallerVersion = 800;
constexpr const char kEmulatorAddress[] = "127.0.0.2";
constexpr uint32_t kEmulatorSerial = 21001;

std::string DefaultRepository() {
    const char* home = std::getenv("HOME");
    return std::string(home ? home : ".") + "/.local/share/Quorvan/example";
}

// Everything the library sends goes to the emulated camera on loopback.
void PointLibraryAt(const qvcam::Camera& cam) {
    const std::string target = cam.config().address + ":" + std::to_string(cam.DiscoveryPort());
    setenv("QVCON_DISCOVERY_TARGET", target.c_str(), 1);
    setenv("QVCON_LOCAL_ADDRS", "127.0.0.1", 1);
    setenv("QVCON_COMMAND_PORT", std::to_string(cam.CommandPort()).c_str(), 1);
    setenv("QVCON_ATTACH_PORT", std::to_string(cam.AttachPort()).c_str(), 1);
}

const char* InterfaceKind(uint32_t cn, uint32_t camVer) {
    if (QvIsSimulated(cn)) return "simulated";
    if (QvfIsFirewireCamera(camVer)) return "FireWire";
    if (camVer > 0x40000000u) return "streamer";
    return "Ethernet";
}

// The library's text for a status; positive codes are warnings (2, for
// instance, says a setting is not in the registry yet, as on a fresh machine).
void Describe(ErrCode code, char* text) {
    QvGetErrorMessage(code, text);
    if (code > 0) {
        const size_t n = std::strlen(text);
        std::snprintf(text + n, 256 - n, "; a warning");
    }
}

// One camera: its line in the pool table, then a few values read from it.
void ShowCamera(uint32_t cn) {
    uint32_t serial = 0;
    char name[16] = "";
    QvGetCameraID(cn, &serial, name);
    name[sizeof name - 1] = 0;
    uint32_t camVer = 0, firmware = 0, build = 0, cfa = 0;
    QvGetVersions(cn, &camVer, &firmware, &build, &cfa);
    char model[QV_MODEL_NAME_SIZE] = "";
    QvGetCameraModel(camVer, model);
    std::printf("  %2u  %8u  %-15s  %-18s  %-9s  %s\n", cn, serial, name, model, InterfaceKind(cn, camVer),
                QvOffline(cn) ? "offline" : "online");

    QvResolution res = {0, 0};
    uint32_t adcBits = 0;
    const ErrCode resStatus = QvfGetMaxResolution(cn, &res, &adcBits);
    uint32_t depthCount = 0;
    uint32_t depths[QV_MAX_BIT_DEPTHS] = {};
    QvGetBitDepths(cn, &depthCount, depths);
    std::printf("      camera version %u, firmware %u, colour filter %u", camVer, firmware, cfa);
    if (resStatus >= 0) std::printf(", sensor %d x %d", res.x, res.y);
    if (depthCount > 0 && depthCount <= QV_MAX_BIT_DEPTHS) std::printf(", memory bit depth up to %u", depths[depthCount - 1]);
    std::printf("\n");

    // The live cine as the camera runs it.
    auto live = std::make_unique<AcquiParams>();
    std::memset(live.get(), 0, sizeof(AcquiParams));
    const ErrCode liveStatus = QvGetAcquisitionParameters(cn, live.get(), nullptr);
    if (liveStatus >= 0)
        std::printf("      live cine: %u x %u, %.3f frames/s, exposure %.1f us\n", live->Width, live->Height,
                    live->FrameRateExact, live->Exposure / 1000.0);
    else
        std::printf("      live cine not read: %d\n", liveStatus);

    // A few parameters by selector number, as any client reads them.
    char text[256] = "";
    if (QvGet(cn, 1069, text) >= 0) std::printf("      selector 1069 (model): %.*s\n", 255, text);
    std::memset(text, 0, sizeof text);
    if (QvGet(cn, 1070, text) >= 0) std::printf("      selector 1070 (address): %.*s\n", 255, text);
    int32_t temperature = 0;
    if (QvGet(cn, 1029, &temperature) >= 0) std::printf("      selector 1029 (camera temperature): %d\n", temperature);
    std::printf("      selector 8000 (Qv16 generation): %u\n", QviGet(cn, 8000));
}

}  // namespace

int main(int argc, char** argv) {
    bool useEmulator = true;
    std::string repository;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-emulator") == 0)
            useEmulator = false;
        else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("usage: %s [--no-emulator] [repository folder]\n", argv[0]);
            return 0;
        } else
            repository = argv[i];
    }
    if (repository.empty()) repository = DefaultRepository();

    std::unique_ptr<qvcam::Camera> emulator;
    if (useEmulator) {
        qvcam::Config config;
        config.address = kEmulatorAddress;
        config.serial = kEmulatorSerial;
        config.name = "Example";
        emulator = std::make_unique<qvcam::Camera>(config);
        if (!emulator->Start()) {
            std::fprintf(stderr, "The emulated camera could not start on %s.\n", kEmulatorAddress);
            return 2;
        }
        PointLibraryAt(*emulator);
        std::printf("Emulated camera: model %u, serial %u on %s (command port %u)\n", config.model, config.serial,
                    kEmulatorAddress, emulator->CommandPort());
    }

    char text[256];
    std::printf("Registering (repository %s) ...\n", repository.c_str());
    const ErrCode registered = QvRegisterClientEx(nullptr, repository.c_str(), 0, kCallerVersion);
    Describe(registered, text);
    std::printf("QvRegisterClientEx: %d (%s)\n", registered, text);
    if (registered < 0) return 1;

    uint32_t count = 0;
    QvGetCameraCount(&count);
    std::printf("\nCameras in the pool: %u\n", count);
    std::printf("  CN    Serial  Name             Model               Interface  State\n");
    if (count == 0) {
        std::printf("  (no camera found: CN 0 answers as the simulated camera)\n");
        ShowCamera(0);
    }
    bool emulatorListed = false;
    for (uint32_t cn = 0; cn < count; ++cn) {
        ShowCamera(cn);
        uint32_t serial = 0;
        QvGetCameraID(cn, &serial, nullptr);
        if (!QvIsSimulated(cn) && serial == kEmulatorSerial) emulatorListed = true;
    }

    // One live image of the first camera, as a PGM file any image viewer opens.
    const std::string imagePath = repository + "/image.pgm";
    const ErrCode imageStatus = QvExampleWriteImagePgm(0, -1, 0, false, imagePath.c_str());
    Describe(imageStatus, text);
    if (imageStatus >= 0)
        std::printf("\nImage of CN 0 written to %s (%d: %s)\n", imagePath.c_str(), imageStatus, text);
    else
        std::printf("\nImage of CN 0 not read: %d (%s)\n", imageStatus, text);

    const ErrCode unregistered = QvUnregisterClient(nullptr);
    Describe(unregistered, text);
    std::printf("\nQvUnregisterClient: %d (%s)\n", unregistered, text);
    if (emulator) emulator->Stop();

    if (useEmulator && !emulatorListed) {
        std::fprintf(stderr, "The emulated camera is not in the pool.\n");
        return 1;
    }
    return unregistered != 0 ? 1 : 0;
}
