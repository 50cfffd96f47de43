// The computer's network adapters: name, index, hardware address, link speed
// and IPv4 addresses, as the 10-Gigabit start-up needs them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace plat {

struct NetAdapter {
    std::string name;              // the interface name
    uint32_t ifIndex = 0;
    uint8_t mac[6] = {};
    bool hasMac = false;           // a 6-byte hardware address
    uint64_t linkBitsPerSecond = 0;   // 0 when the adapter does not tell
    std::vector<uint32_t> ipv4;    // host order, in the order the system lists them
};

// The adapters of this network namespace. With QVCON_LOCAL_ADDRS set (a
// comma list of IPv4 addresses), only the adapters holding one of them.
std::vector<NetAdapter> ListNetAdapters();

// The link speed of an interface from the ethtool query, in bits/s; 0 when
// unknown (down, virtual without a speed, or not an Ethernet adapter).
uint64_t LinkSpeedBitsPerSecond(const std::string& ifName);

// What an adapter's driver tells of itself, for the log: the ethtool driver
// query, the MTU and the receive ring. false when the interface answers none.
struct AdapterDriverInfo {
    std::string driver, version, firmware, bus;
    uint32_t mtu = 0;
    uint32_t rxRing = 0, rxRingMax = 0;   // descriptors in use, at most
};
bool GetAdapterDriverInfo(const std::string& ifName, AdapterDriverInfo* info);

// An adapter's receive counters since it came up, for the log.
struct AdapterCounters {
    uint64_t packets = 0, bytes = 0, errors = 0, dropped = 0;
    uint64_t overruns = 0, fifo = 0, missed = 0, crc = 0;
};
bool GetAdapterCounters(const std::string& ifName, AdapterCounters* counters);

// Tests replace the scan of the machine's adapters with their own list (the
// QVCON_LOCAL_ADDRS filter still applies); an empty function restores it.
using NetAdapterProvider = std::function<std::vector<NetAdapter>()>;
void SetNetAdapterProviderForTests(NetAdapterProvider provider);

// The hardware address of an IPv4 neighbour (host order) from this
// namespace's neighbour table. When it is not there yet, an empty datagram
// to it from srcIpv4 makes the system resolve it, and the table is read
// again for at most kNeighbourWaitMs. false when it stays unresolved.
constexpr uint32_t kNeighbourWaitMs = 1000;
bool ResolveNeighbour(uint32_t ipv4, uint32_t srcIpv4, uint8_t mac[6]);
// Tests answer the look-up themselves; an empty function restores it.
using NeighbourProvider = std::function<bool(uint32_t ipv4, uint8_t mac[6])>;
void SetNeighbourProviderForTests(NeighbourProvider provider);

}  // namespace plat
