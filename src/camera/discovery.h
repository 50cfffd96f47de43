// Finding Ethernet cameras: network start-up, the table of local addresses,
// the UDP discovery exchange and the parsing of its replies.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>

#include "core/status_codes.h"
#include "qvcon/pool.h"   // CameraIDInfo

constexpr uint32_t kMaxDiscovered = 63;       // entries of a discovery list
constexpr uint32_t kMaxLocalIp = 10;          // local addresses kept
constexpr uint32_t kDiscoveredNameLen = 64;   // name characters, without terminator
constexpr uint16_t kDiscoveryPort = 7380;
constexpr uint16_t kDefaultCommandPort = 7115;
constexpr uint16_t kDefaultAttachPort = 7116;
constexpr size_t kDiscoveryReplyMax = 10000;  // bytes of one reply datagram
constexpr uint32_t kPoolDiscoveryMs = 1000;   // pool build, pool update, QvGetAllIpCameras
constexpr uint32_t kCheckPoolDiscoveryMs = 3000;   // QvCheckCameraPool
constexpr uint32_t kDiscoveryPollMs = 10;
constexpr uint32_t kMaxDiscoveryTargets = 16;
inline constexpr const char kDiscoveryRequest[] = "quorvan?";   // sent with its NUL

// One camera that answered discovery, or a placeholder for a listed camera.
struct DiscoveredCam {
    sockaddr_in CameraIP;      // command endpoint: reply source, reply's port
    uint32_t Offline;          // 1 for a placeholder that did not answer
    uint32_t Serial;
    uint32_t Vers;             // CamVer
    char Name[kDiscoveredNameLen + 1];
    uint32_t generation;       // 7 or 16
    uint32_t AnswerTime;       // us since the first request (DebugMask bit 0 only)
};

// Local IPv4 addresses (family AF_INET, port 0), refreshed before each discovery.
extern sockaddr_in LocalIp[kMaxLocalIp];
extern uint32_t LocalIpCount;

// Network start-up at the first registration and its end at the last one.
ErrCode InitSock();
ErrCode CloseSock();
void UnloadIpHelper();
ErrCode FindLocalIp();

// Where the network talks, read from the environment when the network starts
// (InitSock), else at first use:
//   QVCON_DISCOVERY_TARGET  where requests go: "a.b.c.d[:port]", or a comma
//                           list of them (each local address sends to every
//                           target); default 255.255.255.255:7380
//   QVCON_LOCAL_ADDRS       comma list of local addresses to send from;
//                           default the host's IPv4 addresses
//   QVCON_COMMAND_PORT      command port of cameras named by address only (7115)
//   QVCON_ATTACH_PORT       data port of the attach mode (7116)
uint16_t CommandPort();
uint16_t AttachPort();
// Copies at most `max` targets; returns their number.
uint32_t DiscoveryTargets(sockaddr_in* out, uint32_t max);
// True from InitSock to UnloadIpHelper (the 10-Gigabit paths use its services).
bool IpHelperLoaded();

// Tests only: every discovery waits this long instead of the time its caller
// gives (0: as given), so the suite does not spend seconds per pool build.
void SetDiscoveryTimeForTest(uint32_t ms);
// Tests only: forgets what the environment said (read again at the next use),
// the local address table, the time above and IpHelperLoaded().
void ResetDiscoveryForTest();
// Tests only: the program QvfPing runs instead of the system's ping.
void SetPingProgramForTest(const char* program);

// Parses one reply datagram (`size` bytes, need not be terminated) that came
// from `source`; true when it names a camera, which is then written to `out`
// (AnswerTime and Offline are left 0). A first-generation entry has no serial,
// version or name yet (FillMissingQV7Info supplies them).
bool ParseDiscoveryReply(const char* data, size_t size, const sockaddr_in& source, DiscoveredCam* out);

// Broadcasts the request on every local network and collects the replies for
// `timeMs`; the list (room for 63) is sorted by decreasing serial.
ErrCode DiscoverCam(uint32_t* count, DiscoveredCam* list, uint32_t timeMs);
// Serial, version and name of a first-generation entry from the dictionary.
ErrCode FillMissingQV7Info(DiscoveredCam* entry);
// Sorting order of DiscoverCam: decreasing serial.
int CompareDiscoveredSerial(const void* a, const void* b);
int CompareIDInfoSerial(const void* a, const void* b);

// The pool's enumeration: discovery plus the visible/ignored lists.
ErrCode EnumerateIpCameras(uint32_t* count, DiscoveredCam* list);
// Keeps in `list` only what the lists allow (see visibility_lists.h).
ErrCode FilterCamToLists(uint32_t* count, DiscoveredCam* list);
// Drops every later entry whose nonzero serial equals an earlier one's.
void RemoveRepeatedSerial(uint32_t* count, DiscoveredCam* list);

// The list in the log as one table, under the given heading format (one %d
// for the count, one %s for the rows).
void LogDiscoveredList(const char* heading, uint32_t count, const DiscoveredCam* list);
