// Network start-up, the local address table, and the discovery exchange: one
// request per local network, then every reply collected for the time given.
#include "camera/discovery.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include "diag/debug_log.h"
#include "platform/clock.h"
#include "platform/socket.h"
#include "camera/camera_dictionary.h"
#include "qvcon/params.h"

sockaddr_in LocalIp[kMaxLocalIp];
uint32_t LocalIpCount = 0;

namespace {

constexpr size_t kHostNameMax = 128;

// What the environment says about the network, read once when it starts.
struct NetworkSettings {
    bool read = false;
    sockaddr_in targets[kMaxDiscoveryTargets];
    uint32_t targetCount = 0;
    bool localFromEnv = false;
    uint32_t localAddrs[kMaxLocalIp];   // host order
    uint32_t localCount = 0;
    uint16_t commandPort = kDefaultCommandPort;
    uint16_t attachPort = kDefaultAttachPort;
};

std::mutex settingsMutex;   // guards Settings and the LocalIp table
NetworkSettings Settings;
bool IpHelper = false;
uint32_t DiscoveryTimeOverride = 0;

uint16_t PortFromEnv(const char* variable, uint16_t fallback) {
    const char* text = getenv(variable);
    if (!text || !*text) return fallback;
    char* end = nullptr;
    long value = strtol(text, &end, 10);
    if (*end != 0 || value <= 0 || value > 65535) return fallback;
    return static_cast<uint16_t>(value);
}

// Splits a comma list and hands each trimmed piece to `take`.
template <typename Take>
void ForEachListItem(const char* text, Take take) {
    std::string_view rest(text);
    while (!rest.empty()) {
        size_t comma = rest.find(',');
        std::string_view item = rest.substr(0, comma);
        while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
        while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
        if (!item.empty()) take(std::string(item));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
}

void ReadSettingsLocked() {
    NetworkSettings s;
    s.read = true;
    if (const char* targets = getenv("QVCON_DISCOVERY_TARGET"); targets && *targets) {
        ForEachListItem(targets, [&](const std::string& item) {
            sockaddr_in address;
            if (s.targetCount >= kMaxDiscoveryTargets || !plat::ParseAddress(item.c_str(), &address)) return;
            if (address.sin_port == 0) address.sin_port = htons(kDiscoveryPort);
            s.targets[s.targetCount++] = address;
        });
    }
    if (s.targetCount == 0) s.targets[s.targetCount++] = plat::MakeAddress(INADDR_BROADCAST, kDiscoveryPort);
    if (const char* locals = getenv("QVCON_LOCAL_ADDRS"); locals && *locals) {
        s.localFromEnv = true;
        ForEachListItem(locals, [&](const std::string& item) {
            sockaddr_in address;
            if (s.localCount < kMaxLocalIp && plat::ParseAddress(item.c_str(), &address))
                s.localAddrs[s.localCount++] = ntohl(address.sin_addr.s_addr);
        });
    }
    s.commandPort = PortFromEnv("QVCON_COMMAND_PORT", kDefaultCommandPort);
    s.attachPort = PortFromEnv("QVCON_ATTACH_PORT", kDefaultAttachPort);
    Settings = s;
}

const NetworkSettings& SettingsLocked() {
    if (!Settings.read) ReadSettingsLocked();
    return Settings;
}

NetworkSettings CurrentSettings() {
    std::lock_guard<std::mutex> lock(settingsMutex);
    return SettingsLocked();
}

// Reads leading decimal digits as a port; false without digits or beyond 16 bits.
bool ReadNumber(std::string_view text, size_t* pos, uint32_t* out, uint64_t max) {
    size_t p = *pos;
    uint64_t value = 0;
    while (p < text.size() && text[p] >= '0' && text[p] <= '9') {
        value = value * 10 + static_cast<uint64_t>(text[p] - '0');
        if (value > max) return false;
        ++p;
    }
    if (p == *pos) return false;
    *out = static_cast<uint32_t>(value);
    *pos = p;
    return true;
}

int64_t NowUs() { return plat::QueryPerformanceCounter() / 1000; }

}  // namespace

uint16_t CommandPort() { return CurrentSettings().commandPort; }
uint16_t AttachPort() { return CurrentSettings().attachPort; }

uint32_t DiscoveryTargets(sockaddr_in* out, uint32_t max) {
    NetworkSettings s = CurrentSettings();
    uint32_t n = std::min(s.targetCount, max);
    for (uint32_t i = 0; i < n; ++i) out[i] = s.targets[i];
    return n;
}

bool IpHelperLoaded() { return IpHelper; }

void SetDiscoveryTimeForTest(uint32_t ms) { DiscoveryTimeOverride = ms; }

void ResetDiscoveryForTest() {
    std::lock_guard<std::mutex> lock(settingsMutex);
    Settings = NetworkSettings{};
    memset(LocalIp, 0, sizeof LocalIp);
    LocalIpCount = 0;
    IpHelper = false;
    DiscoveryTimeOverride = 0;
}

// ---- start-up and the local address table ----

ErrCode FindLocalIp() {
    std::lock_guard<std::mutex> lock(settingsMutex);
    const NetworkSettings& s = SettingsLocked();
    uint32_t addrs[kMaxLocalIp];
    int count = 0;
    if (s.localFromEnv) {
        count = static_cast<int>(s.localCount);
        std::copy(s.localAddrs, s.localAddrs + s.localCount, addrs);
    } else if (!plat::LocalIPv4Addresses(addrs, static_cast<int>(kMaxLocalIp), &count)) {
        // The table keeps what the last successful look-up found.
        return LogErr(-plat::WsaLastError(), "FindLocalIp");
    }
    if (count < 0) count = 0;
    if (count > static_cast<int>(kMaxLocalIp)) count = kMaxLocalIp;
    for (int i = 0; i < count; ++i) {
        LocalIp[i] = plat::MakeAddress(addrs[i], 0);
        if (DebOn(0))
            Debprintf("\nLocalIp[%d]: %d.%d.%d.%d ", i, addrs[i] >> 24, (addrs[i] >> 16) & 255, (addrs[i] >> 8) & 255,
                      addrs[i] & 255);
    }
    for (uint32_t i = static_cast<uint32_t>(count); i < kMaxLocalIp; ++i) memset(&LocalIp[i], 0, sizeof LocalIp[i]);
    LocalIpCount = static_cast<uint32_t>(count);
    return 0;
}

ErrCode InitSock() {
    if (DebOn(2)) Debprintf("\nInitSock entry");
    ErrCode status = 0;
    {
        std::lock_guard<std::mutex> lock(settingsMutex);
        ReadSettingsLocked();
    }
    // POSIX sockets need no start-up; report what Windows Sockets 2.2 would.
    if (DebOn(2)) {
        Debprintf("\nWSAStartup hRet=%d", 0);
        Debprintf("\nHigh Version 0x%04hx  LowVersion 0x%04hx\nszSystemStatus: %s\nszDescription: %s\niMaxSockets: %d  "
                  "iMaxUdpDg: %d\n",
                  static_cast<unsigned short>(0x0202), static_cast<unsigned short>(0x0202), "Running",
                  "POSIX sockets", 0, 0);
    }
    // The adapter and address services live in the C library here.
    IpHelper = true;
    char hostName[kHostNameMax + 1] = "";
    int hostRet = gethostname(hostName, kHostNameMax);
    hostName[kHostNameMax] = 0;
    if (hostRet != 0) Merge(status, -plat::WsaFromErrno(errno));
    if (DebOn(2)) Debprintf("\nWSAStartup hRet=%x Local Name: %s", hostRet, hostName);
    Merge(status, FindLocalIp());
    return LogErr(status, "InitSock");
}

void UnloadIpHelper() { IpHelper = false; }

ErrCode CloseSock() {
    // Nothing to end on POSIX; a later InitSock reads the environment again.
    return 0;
}

// ---- replies ----

bool ParseDiscoveryReply(const char* data, size_t size, const sockaddr_in& source, DiscoveredCam* out) {
    if (!data || !out) return false;
    std::string_view text(data, strnlen(data, std::min(size, kDiscoveryReplyMax)));
    uint32_t generation;
    size_t pos;
    if (text.substr(0, 4) == "QV16") {
        generation = 16;
        pos = 5;
    } else if (text.substr(0, 3) == "QV7") {
        generation = 7;
        pos = 4;
    } else {
        return false;
    }
    uint32_t port = 0;
    if (pos > text.size() || !ReadNumber(text, &pos, &port, 65535) || port == 0) return false;

    DiscoveredCam entry;
    memset(&entry, 0, sizeof entry);
    entry.CameraIP.sin_family = AF_INET;
    entry.CameraIP.sin_addr = source.sin_addr;
    entry.CameraIP.sin_port = htons(static_cast<uint16_t>(port));
    entry.generation = generation;
    if (generation == 16) {
        // port, blank, version, blank, serial: a reply cut short is no camera
        uint32_t version = 0, serial = 0;
        if (pos >= text.size() || text[pos] != ' ') return false;
        ++pos;
        if (!ReadNumber(text, &pos, &version, UINT32_MAX)) return false;
        if (pos >= text.size() || text[pos] != ' ') return false;
        ++pos;
        if (!ReadNumber(text, &pos, &serial, UINT32_MAX)) return false;
        if (!QvfIsKnownCamera(version)) return false;
        entry.Vers = version;
        entry.Serial = serial;
        size_t open = text.find('"', pos);
        size_t close = open == std::string_view::npos ? open : text.find('"', open + 1);
        if (close != std::string_view::npos) {
            size_t length = std::min<size_t>(close - open - 1, kDiscoveredNameLen);
            memcpy(entry.Name, text.data() + open + 1, length);
            entry.Name[length] = 0;
        }
    }
    *out = entry;
    return true;
}

int CompareDiscoveredSerial(const void* a, const void* b) {
    uint32_t sa = static_cast<const DiscoveredCam*>(a)->Serial;
    uint32_t sb = static_cast<const DiscoveredCam*>(b)->Serial;
    return sa > sb ? -1 : (sa < sb ? 1 : 0);
}

int CompareIDInfoSerial(const void* a, const void* b) {
    uint32_t sa = static_cast<const CameraIDInfo*>(a)->serial;
    uint32_t sb = static_cast<const CameraIDInfo*>(b)->serial;
    return sa > sb ? -1 : (sa < sb ? 1 : 0);
}

void LogDiscoveredList(const char* heading, uint32_t count, const DiscoveredCam* list) {
    std::string rows;
    char row[160];
    for (uint32_t i = 0; i < count && i < kMaxDiscovered; ++i) {
        const DiscoveredCam& e = list[i];
        uint32_t ip = ntohl(e.CameraIP.sin_addr.s_addr);
        snprintf(row, sizeof row, "%2u%6u%7u%16s  %3d.%3d.%3d.%3d %2d    %1d    %10d\n", i, e.Vers, e.Serial, e.Name,
                 ip >> 24, (ip >> 16) & 255, (ip >> 8) & 255, ip & 255, e.generation, e.Offline, e.AnswerTime);
        rows += row;
    }
    Debprintf(heading, count, rows.c_str());
}

ErrCode FillMissingQV7Info(DiscoveredCam* entry) {
    entry->Serial = 0;
    entry->Vers = 0;
    entry->Name[0] = 0;
    CameraIDInfo info;
    memset(&info, 0, sizeof info);
    ErrCode status = ReadDictionaryEntry(ntohl(entry->CameraIP.sin_addr.s_addr), &info);
    entry->Serial = info.serial;
    entry->Vers = info.hwver;
    size_t length = strnlen(info.name, kDiscoveredNameLen);
    memcpy(entry->Name, info.name, length);
    entry->Name[length] = 0;
    return LogErr(status, "FillMissingQV7Info");
}

// ---- the exchange ----

ErrCode DiscoverCam(uint32_t* count, DiscoveredCam* list, uint32_t timeMs) {
    ErrCode status = FindLocalIp();
    *count = 0;
    memset(list, 0, kMaxDiscovered * sizeof list[0]);
    if (DiscoveryTimeOverride) timeMs = DiscoveryTimeOverride;

    sockaddr_in locals[kMaxLocalIp];
    uint32_t localCount;
    {
        std::lock_guard<std::mutex> lock(settingsMutex);
        localCount = LocalIpCount;
        std::copy(LocalIp, LocalIp + localCount, locals);
    }
    sockaddr_in targets[kMaxDiscoveryTargets];
    uint32_t targetCount = DiscoveryTargets(targets, kMaxDiscoveryTargets);
    if (DebOn(2))
        Debprintf("\nIP cameras enumeration on %d networks. Broadcast command: %s  port %d", localCount,
                  kDiscoveryRequest, ntohs(targets[0].sin_port));

    plat::Socket sockets[kMaxLocalIp];
    int64_t startUs = 0;
    for (uint32_t i = 0; i < localCount; ++i) {
        sockets[i] = plat::UdpSocket();
        if (sockets[i] == plat::kInvalidSocket) {
            Merge(status, -plat::WsaLastError());
            continue;
        }
        // A network whose socket cannot be set up sends nothing: an unbound
        // socket would send from whatever address the host picks.
        if (!plat::SetBroadcast(sockets[i], true) || !plat::Bind(sockets[i], locals[i])) {
            Merge(status, -plat::WsaLastError());
            plat::CloseSocket(sockets[i]);
            sockets[i] = plat::kInvalidSocket;
            continue;
        }
        for (uint32_t t = 0; t < targetCount; ++t) {
            if (startUs == 0) startUs = NowUs();
            if (plat::SendTo(sockets[i], kDiscoveryRequest, sizeof kDiscoveryRequest, targets[t]) < 0)
                Merge(status, -plat::WsaLastError());
        }
    }

    // One byte beyond the largest reply keeps the text terminated.
    static thread_local char reply[kDiscoveryReplyMax + 1];
    const bool timeAnswers = DebOn(0);
    const uint64_t deadline = plat::GetTickCount64() + timeMs;
    while (plat::GetTickCount64() < deadline) {
        plat::Sleep(kDiscoveryPollMs);
        for (uint32_t i = 0; i < localCount; ++i) {
            if (sockets[i] == plat::kInvalidSocket) continue;
            long pending = plat::PendingBytes(sockets[i]);
            if (pending < 0) {
                Merge(status, -plat::WsaLastError());
                continue;
            }
            // An empty datagram shows no pending bytes but would stay queued.
            if (pending == 0 && plat::WaitReadable(sockets[i], 0) != 1) continue;
            sockaddr_in from;
            memset(&from, 0, sizeof from);
            long got = plat::RecvFrom(sockets[i], reply, kDiscoveryReplyMax, &from);
            if (got < 0) {
                Merge(status, -plat::WsaLastError());
                continue;
            }
            reply[got] = 0;
            DiscoveredCam entry;
            // Replies beyond the list's room are dropped.
            if (*count >= kMaxDiscovered || !ParseDiscoveryReply(reply, static_cast<size_t>(got), from, &entry))
                continue;
            if (timeAnswers) entry.AnswerTime = static_cast<uint32_t>(NowUs() - startUs);
            list[(*count)++] = entry;
        }
    }
    for (uint32_t i = 0; i < localCount; ++i)
        if (sockets[i] != plat::kInvalidSocket) plat::CloseSocket(sockets[i]);

    for (uint32_t i = 0; i < *count; ++i)
        if (list[i].generation == 7) FillMissingQV7Info(&list[i]);
    // Equal serials keep the order they answered in.
    std::stable_sort(list, list + *count, [](const DiscoveredCam& a, const DiscoveredCam& b) {
        return CompareDiscoveredSerial(&a, &b) < 0;
    });
    if (DebOn(2))
        LogDiscoveredList("\nDiscoverCam() -  List of %d discovered cameras\n i Vers. Serial            Name         "
                          "CameraIP qv Offline AnswerTime\n%s",
                          *count, list);
    return LogErr(status, "DiscoverCam");
}
