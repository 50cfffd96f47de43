// qvcam: an emulated Quorvan camera on a loopback address, for the example
// client and for trying the library by hand. Runs until interrupted.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>
#include <unistd.h>

#include "qvcam.h"

namespace {

constexpr const char* kUsage =
    "Usage: qvcam [options]\n"
    "An emulated Quorvan camera on a loopback address (127.0.0.0/8; see --tengig-if).\n"
    "\n"
    "Identity:\n"
    "  --address A          address to bind (default 127.0.0.2)\n"
    "  --model N            camera version, \"info.hwver\" (default 16001)\n"
    "  --firmware N         firmware version, \"info.swver\" (default 700)\n"
    "  --serial N           serial number, \"info.serial\" (default 21001)\n"
    "  --name TEXT          camera name, \"info.name\" (default QvEmu)\n"
    "  --generation 7|16    discovery reply generation (default 16)\n"
    "  --stored-images N    images of the cine stored in partition 1 (default 1000; 0: none)\n"
    "  --restart-ms N       silence after a sensor-mode change (default 1000)\n"
    "\n"
    "Ports:\n"
    "  --command-port N     TCP command channel (default 7115)\n"
    "  --discovery-port N   UDP discovery responder (default 7380)\n"
    "  --attach-port N      TCP data port of the attach mode (default 7116)\n"
    "  --tengig-if IF       send the raw frames of \"ximg\" on interface IF (AF_PACKET,\n"
    "                       needs CAP_NET_RAW); 169.254.0.0/16 addresses are allowed\n"
    "                       too inside a namespace made with \"ip netns\"\n"
    "\n"
    "Faults:\n"
    "  --silent             read requests, answer nothing\n"
    "  --discovery-silent   ignore \"quorvan?\"\n"
    "  --split CHUNK:MS     write every reply in CHUNK-byte pieces, MS ms apart\n"
    "  --error PREFIX=TEXT  answer requests starting with PREFIX with TEXT\n"
    "                       (e.g. --error 'get cam.mode=ERR: name'); repeatable\n"
    "\n"
    "Other:\n"
    "  --set NAME=VALUE     set a variable before serving (value as on the wire,\n"
    "                       strings with their double quotes); repeatable\n"
    "  --full-names         replies name variables in full (\"info.hwver : 16001\")\n"
    "                       instead of by their last component (\"hwver : 16001\")\n"
    "  --verbose            print every request line\n"
    "  --help               this text\n";

volatile std::sig_atomic_t gStop = 0;
void OnSignal(int) { gStop = 1; }

bool ParseUint(const char* text, unsigned long max, unsigned long* out) {
    char* end = nullptr;
    unsigned long v = std::strtoul(text, &end, 10);
    if (end == text || *end != '\0' || v > max) return false;
    *out = v;
    return true;
}

bool SplitAt(const std::string& text, char sep, std::string* a, std::string* b) {
    size_t at = text.find(sep);
    if (at == std::string::npos) return false;
    *a = text.substr(0, at);
    *b = text.substr(at + 1);
    return true;
}

int Fail(const char* what, const char* value) {
    std::fprintf(stderr, "qvcam: bad %s '%s'\n%s", what, value ? value : "", kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    qvcam::Config config;
    config.commandPort = 7115;
    config.discoveryPort = 7380;
    config.attachPort = 7116;
    bool silent = false, discoverySilent = false, verbose = false, fullNames = false;
    unsigned long splitChunk = 0, splitPause = 0;
    std::vector<std::pair<std::string, std::string>> errors, sets;
    std::string tenGigIf;

    for (int i = 1; i < argc; ++i) {
        const std::string opt = argv[i];
        const char* val = i + 1 < argc ? argv[i + 1] : nullptr;
        unsigned long n = 0;
        auto needsValue = [&] { return val != nullptr; };
        if (opt == "--help" || opt == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (opt == "--silent") {
            silent = true;
        } else if (opt == "--discovery-silent") {
            discoverySilent = true;
        } else if (opt == "--verbose") {
            verbose = true;
        } else if (opt == "--full-names") {
            fullNames = true;
        } else if (!needsValue()) {
            return Fail("option (missing value)", opt.c_str());
        } else {
            ++i;
            if (opt == "--address") {
                config.address = val;
            } else if (opt == "--model" && ParseUint(val, 0xFFFFFFFFul, &n)) {
                config.model = static_cast<uint32_t>(n);
            } else if (opt == "--firmware" && ParseUint(val, 0xFFFFFFFFul, &n)) {
                config.firmware = static_cast<uint32_t>(n);
            } else if (opt == "--serial" && ParseUint(val, 0xFFFFFFFFul, &n)) {
                config.serial = static_cast<uint32_t>(n);
            } else if (opt == "--name") {
                config.name = val;
            } else if (opt == "--generation" && ParseUint(val, 16, &n) && (n == 7 || n == 16)) {
                config.generation = static_cast<int>(n);
            } else if (opt == "--stored-images" && ParseUint(val, 1000000, &n)) {
                config.storedImages = static_cast<uint32_t>(n);
            } else if (opt == "--restart-ms" && ParseUint(val, 600000, &n)) {
                config.restartMs = static_cast<uint32_t>(n);
            } else if (opt == "--command-port" && ParseUint(val, 65535, &n)) {
                config.commandPort = static_cast<uint16_t>(n);
            } else if (opt == "--discovery-port" && ParseUint(val, 65535, &n)) {
                config.discoveryPort = static_cast<uint16_t>(n);
            } else if (opt == "--attach-port" && ParseUint(val, 65535, &n)) {
                config.attachPort = static_cast<uint16_t>(n);
            } else if (opt == "--tengig-if") {
                tenGigIf = val;
            } else if (opt == "--split") {
                std::string a, b;
                if (!SplitAt(val, ':', &a, &b) || !ParseUint(a.c_str(), 1ul << 30, &splitChunk) ||
                    !ParseUint(b.c_str(), 600000, &splitPause))
                    return Fail("--split", val);
            } else if (opt == "--error" || opt == "--set") {
                std::string a, b;
                if (!SplitAt(val, '=', &a, &b) || a.empty()) return Fail(opt.c_str(), val);
                (opt == "--error" ? errors : sets).emplace_back(a, b);
            } else {
                return Fail(opt.c_str(), val);
            }
        }
    }

    qvcam::Camera camera(config);
    for (auto& [name, value] : sets) camera.SetVar(name, value);
    for (auto& [prefix, text] : errors) camera.SetErrorReply(prefix, text);
    camera.SetSilent(silent);
    camera.SetDiscoverySilent(discoverySilent);
    camera.SetFullNameReplies(fullNames);
    camera.SetSplitReplies(splitChunk, static_cast<uint32_t>(splitPause));
    if (!tenGigIf.empty()) {
        std::string why;
        if (!camera.SetTenGigInterface(tenGigIf, &why)) {
            std::fprintf(stderr, "qvcam: --tengig-if %s: %s\n", tenGigIf.c_str(), why.c_str());
            return 1;
        }
    }
    if (!camera.Start()) {
        std::fprintf(stderr,
                     "qvcam: cannot bind %s (ports %u, %u, %u); only 127.0.0.0/8 addresses are allowed, and "
                     "169.254.0.0/16 ones inside a namespace made with \"ip netns\"\n",
                     config.address.c_str(), config.commandPort, config.discoveryPort, config.attachPort);
        return 1;
    }
    std::printf("qvcam: model %u firmware %u serial %u on %s, command port %u, discovery port %u, attach port %u\n",
                config.model, config.firmware, config.serial, config.address.c_str(), camera.CommandPort(),
                camera.DiscoveryPort(), camera.AttachPort());
    std::fflush(stdout);

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    size_t printed = 0;
    while (!gStop) {
        usleep(100 * 1000);
        if (verbose) {
            auto log = camera.Requests();
            if (log.size() < printed) printed = 0;
            for (; printed < log.size(); ++printed) std::printf("> %s\n", log[printed].c_str());
            std::fflush(stdout);
        }
    }
    camera.Stop();
    return 0;
}
