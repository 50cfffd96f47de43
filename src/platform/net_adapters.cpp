#include "platform/net_adapters.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/ethtool.h>
#include <linux/if_link.h>
#include <linux/if_packet.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace plat {

namespace {

std::mutex gProviderMu;
NetAdapterProvider gProvider;

NetAdapter& AdapterNamed(std::vector<NetAdapter>& list, const char* name) {
    for (NetAdapter& a : list)
        if (a.name == name) return a;
    NetAdapter a;
    a.name = name;
    a.ifIndex = if_nametoindex(name);
    list.push_back(std::move(a));
    return list.back();
}

std::vector<NetAdapter> ScanSystem() {
    std::vector<NetAdapter> list;
    ifaddrs* all = nullptr;
    if (getifaddrs(&all) != 0) return list;
    for (const ifaddrs* i = all; i; i = i->ifa_next) {
        if (!i->ifa_name || !i->ifa_addr) continue;
        if (i->ifa_addr->sa_family == AF_PACKET) {
            const auto* ll = reinterpret_cast<const sockaddr_ll*>(i->ifa_addr);
            NetAdapter& a = AdapterNamed(list, i->ifa_name);
            a.ifIndex = static_cast<uint32_t>(ll->sll_ifindex);
            if (ll->sll_halen == 6) {
                std::memcpy(a.mac, ll->sll_addr, 6);
                a.hasMac = true;
            }
        } else if (i->ifa_addr->sa_family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
            AdapterNamed(list, i->ifa_name).ipv4.push_back(ntohl(in->sin_addr.s_addr));
        }
    }
    freeifaddrs(all);
    for (NetAdapter& a : list) a.linkBitsPerSecond = LinkSpeedBitsPerSecond(a.name);
    return list;
}

// The QVCON_LOCAL_ADDRS list; empty when unset. Unparsable items are left
// out, so a typo never widens the set to every adapter.
std::vector<uint32_t> LocalAddressFilter(bool* set) {
    std::vector<uint32_t> out;
    const char* env = std::getenv("QVCON_LOCAL_ADDRS");
    *set = env && *env;
    if (!*set) return out;
    std::string text(env);
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find(',', at);
        if (end == std::string::npos) end = text.size();
        std::string item = text.substr(at, end - at);
        item.erase(0, item.find_first_not_of(" \t"));
        item.erase(item.find_last_not_of(" \t") + 1);
        in_addr addr{};
        if (!item.empty() && inet_pton(AF_INET, item.c_str(), &addr) == 1) out.push_back(ntohl(addr.s_addr));
        at = end + 1;
    }
    return out;
}

// An interface request on a socket of the caller's own network namespace:
// the request then names that namespace's interface.
bool InterfaceRequest(const std::string& ifName, unsigned long request, ifreq* req) {
    if (ifName.empty() || ifName.size() >= IFNAMSIZ) return false;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    std::memcpy(req->ifr_name, ifName.data(), ifName.size());
    const int rc = ioctl(fd, request, req);
    close(fd);
    return rc == 0;
}

bool EthtoolQuery(const std::string& ifName, void* data) {
    ifreq req{};
    req.ifr_data = static_cast<char*>(data);
    return InterfaceRequest(ifName, SIOCETHTOOL, &req);
}

uint32_t InterfaceMtu(const std::string& ifName) {
    ifreq req{};
    return InterfaceRequest(ifName, SIOCGIFMTU, &req) && req.ifr_mtu > 0 ? static_cast<uint32_t>(req.ifr_mtu) : 0;
}

std::string Terminated(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

}  // namespace

uint64_t LinkSpeedBitsPerSecond(const std::string& ifName) {
    ethtool_cmd cmd{};
    cmd.cmd = ETHTOOL_GSET;
    if (!EthtoolQuery(ifName, &cmd)) return 0;
    const uint32_t mbps = ethtool_cmd_speed(&cmd);
    if (mbps == 0 || mbps == static_cast<uint32_t>(SPEED_UNKNOWN)) return 0;
    return uint64_t{mbps} * 1000000u;
}

bool GetAdapterDriverInfo(const std::string& ifName, AdapterDriverInfo* info) {
    if (!info) return false;
    *info = AdapterDriverInfo{};
    ethtool_drvinfo drv{};
    drv.cmd = ETHTOOL_GDRVINFO;
    const bool named = EthtoolQuery(ifName, &drv);
    if (named) {
        info->driver = Terminated(drv.driver, sizeof drv.driver);
        info->version = Terminated(drv.version, sizeof drv.version);
        info->firmware = Terminated(drv.fw_version, sizeof drv.fw_version);
        info->bus = Terminated(drv.bus_info, sizeof drv.bus_info);
    }
    ethtool_ringparam ring{};
    ring.cmd = ETHTOOL_GRINGPARAM;
    if (EthtoolQuery(ifName, &ring)) {
        info->rxRing = ring.rx_pending;
        info->rxRingMax = ring.rx_max_pending;
    }
    info->mtu = InterfaceMtu(ifName);
    return named || info->mtu != 0;
}

bool GetAdapterCounters(const std::string& ifName, AdapterCounters* counters) {
    if (!counters) return false;
    *counters = AdapterCounters{};
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool found = false;
    // The link entry of each interface carries its counters.
    for (const ifaddrs* i = list; i && !found; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_PACKET || !i->ifa_data || !i->ifa_name) continue;
        if (ifName != i->ifa_name) continue;
        const auto* st = static_cast<const rtnl_link_stats*>(i->ifa_data);
        counters->packets = st->rx_packets;
        counters->bytes = st->rx_bytes;
        counters->errors = st->rx_errors;
        counters->dropped = st->rx_dropped;
        counters->overruns = st->rx_over_errors;
        counters->fifo = st->rx_fifo_errors;
        counters->missed = st->rx_missed_errors;
        counters->crc = st->rx_crc_errors;
        found = true;
    }
    freeifaddrs(list);
    return found;
}

std::vector<NetAdapter> ListNetAdapters() {
    std::vector<NetAdapter> list;
    {
        std::lock_guard lock(gProviderMu);
        list = gProvider ? gProvider() : ScanSystem();
    }
    bool filtered = false;
    const std::vector<uint32_t> allowed = LocalAddressFilter(&filtered);
    if (!filtered) return list;
    std::erase_if(list, [&](const NetAdapter& a) {
        return std::none_of(a.ipv4.begin(), a.ipv4.end(), [&](uint32_t ip) {
            return std::find(allowed.begin(), allowed.end(), ip) != allowed.end();
        });
    });
    return list;
}

void SetNetAdapterProviderForTests(NetAdapterProvider provider) {
    std::lock_guard lock(gProviderMu);
    gProvider = std::move(provider);
}

namespace {

std::mutex gNeighbourMu;
NeighbourProvider gNeighbours;

constexpr uint16_t kDiscardPort = 9;
constexpr uint32_t kNeighbourPollMs = 20;
constexpr unsigned kArpComplete = 0x2;

// A complete entry of /proc/net/arp (this namespace's table) for ipv4.
bool NeighbourEntry(uint32_t ipv4, uint8_t mac[6]) {
    FILE* f = std::fopen("/proc/net/arp", "re");
    if (!f) return false;
    char line[256];
    bool found = false;
    if (!std::fgets(line, sizeof line, f)) line[0] = 0;   // the column titles
    while (!found && std::fgets(line, sizeof line, f)) {
        char ip[64], hw[64];
        unsigned type = 0, flags = 0;
        if (std::sscanf(line, "%63s 0x%x 0x%x %63s", ip, &type, &flags, hw) != 4) continue;
        in_addr addr{};
        if (inet_pton(AF_INET, ip, &addr) != 1 || ntohl(addr.s_addr) != ipv4 || !(flags & kArpComplete)) continue;
        unsigned b[6];
        if (std::sscanf(hw, "%x:%x:%x:%x:%x:%x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]) != 6) continue;
        for (int i = 0; i < 6; ++i) mac[i] = static_cast<uint8_t>(b[i]);
        found = true;
    }
    std::fclose(f);
    return found;
}

void ProvokeResolution(uint32_t ipv4, uint32_t srcIpv4) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(srcIpv4);
    if (srcIpv4 == 0 || bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(kDiscardPort);
        to.sin_addr.s_addr = htonl(ipv4);
        (void)sendto(fd, "", 0, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    close(fd);
}

}  // namespace

bool ResolveNeighbour(uint32_t ipv4, uint32_t srcIpv4, uint8_t mac[6]) {
    if (!mac) return false;
    {
        std::lock_guard lock(gNeighbourMu);
        if (gNeighbours) return gNeighbours(ipv4, mac);
    }
    // No address, loopback, multicast or broadcast: nothing answers ARP.
    if (ipv4 == 0 || (ipv4 >> 24) == 127 || (ipv4 >> 28) >= 0xE) return false;
    if (NeighbourEntry(ipv4, mac)) return true;
    ProvokeResolution(ipv4, srcIpv4);
    for (uint32_t waited = 0; waited < kNeighbourWaitMs; waited += kNeighbourPollMs) {
        usleep(kNeighbourPollMs * 1000);
        if (NeighbourEntry(ipv4, mac)) return true;
    }
    return false;
}

void SetNeighbourProviderForTests(NeighbourProvider provider) {
    std::lock_guard lock(gNeighbourMu);
    gNeighbours = std::move(provider);
}

}  // namespace plat
