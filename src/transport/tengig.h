// The 10-Gigabit receive paths: adapters found at start-up, released at the
// last unregistration.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/status_codes.h"
#include "qvcon/acquire.h"
#include "qvcon/imaging.h"

// The maker's driver was found, or the packet-capture library can be loaded.
extern uint32_t Qv10gPresent;
extern uint32_t HavePacketDll;

void Init10g();
// The adapters start-up found (at most 10), in the order of the scan.
struct TenGigAdapterInfo {
    uint32_t ifIndex;
    uint8_t mac[6];
    uint32_t ipv4;   // host order
    std::string name;
    uint32_t boundCameras;   // cameras of this process bound to it through the driver
};
uint32_t TenGigAdapterCount();
bool TenGigAdapterAt(uint32_t index, TenGigAdapterInfo* info);
// Whether another process opened the adapter too (its named event is set).
bool TenGigAdapterShared(uint32_t index);
void Close10g();
// Links a camera that was just added to its 10-Gigabit adapter.
void EthUpdate10g(uint32_t cn);
// Lets a camera bound to the maker's driver go, at its removal.
void Unbind10g(uint32_t cn);
// The camera's receive path: 0 the data socket, 1 the packet library, 2 the
// maker's driver.
uint32_t Get10gPath(uint32_t cn);

// Queues the adapter read of a whole request: 1 when a read is pending, 0
// otherwise.
uint32_t QueueRead10g(uint32_t cn, uint32_t slot, uint32_t count, void* buffer, uint64_t bytes);
// Completes a queued read into the buffer; the range's count becomes the
// number of whole images received.
ErrCode ReadData10g(uint32_t cn, IH* ih, uint32_t camWidth, uint32_t slot, ImageRange* range, uint32_t timeoutMs,
                    uint32_t ssrc, uint64_t bytes, void* buffer);
// Cancels a queued read.
void CancelRead10g(uint32_t cn, uint32_t slot, ImageRange* range);
// Drops the frames pending on the camera's packet-library adapter.
void FlushPackets10g(uint32_t cn);

// The packet path: a frame source on each adapter start-up found that has
// none yet (the scan ends at the first that cannot be opened), the cameras
// of its address linked; kNoMemory when an adapter's receive buffer could not
// be had (the adapter left out). The close lets every adapter and camera go.
ErrCode TenGigEthOpen();
void TenGigEthClose();

// The packet path's receive: frames of the camera's adapter walked into the
// caller's buffer (bytes long), rows clipped to the header's width; -305
// when frames were lost after data came, -285 when none came.
ErrCode TenGigReadData(uint32_t cn, IH* ih, uint32_t camWidth, ImageRange* range, uint32_t timeoutMs,
                       uint64_t bytes, void* buffer);

namespace plat {
class PacketSource;
}
// An adapter of the packet path with its frame source, hardware address and
// IPv4 address (host order); the cameras whose local address it holds are
// linked to it. Its index, or -1 when the table is full or its receive buffer
// cannot be had.
int32_t AddPacketAdapter(std::shared_ptr<plat::PacketSource> source, const uint8_t mac[6], uint32_t ipv4);
// The camera's own hardware address: only its frames are taken.
void SetCameraMac10g(uint32_t cn, const uint8_t mac[6]);
