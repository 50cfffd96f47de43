// What the recording calls share about camera records: the parameter block
// a record holds for a cine, its Recorded flag and trigger stamp, the links
// of a J4 system, the row of a per-kind table, and the log line that lists a
// simulated camera's cines.
#pragma once

#include <cstdint>

#include "core/camera_record.h"
#include "core/record_blocks.h"
#include "params/cine_blocks.h"
#include "qvcon/types.h"

// 1 when the cine's block says it holds a recording; 0 without a block.
uint32_t CineRecorded(uint32_t cn, uint32_t cine);
// Nothing happens for a cine without a block.
void SetCineRecorded(uint32_t cn, uint32_t cine, uint32_t recorded);
void StampTrigger(uint32_t cn, uint32_t cine, Time64 stamp);
// A trigger at this moment: seconds as cine times keep them, the fraction of
// the second from the host clock with both event flags set.
Time64 TriggerStampNow();

// ---- J4 systems, as the pool links them ----
// A memory unit or slice (versions 13, 31, 32).
bool IsJ4Unit(uint32_t cn);
// The library's J4 system camera (version 310).
bool IsJ4Virtual(uint32_t cn);
// The source camera of a J4 device, else the camera itself.
uint32_t MasterOf(uint32_t cn);

constexpr uint32_t kMaxJ4Units = 17;
struct UnitList {
    uint32_t count;
    uint32_t cn[kMaxJ4Units];
};
// The units in the master's list (its MemExtCnt first entries) other than
// `except`, each a camera number of the pool.
UnitList OtherUnits(uint32_t master, uint32_t except);
// The first unit of a virtual camera's list, when it names another camera
// that is no virtual camera itself.
bool FirstUnit(uint32_t virtualCn, uint32_t* unit);
// The master's virtual camera, when it has one.
bool VirtualOf(uint32_t master, uint32_t* virtualCn);

// Under bit 0: "\n<function> sim CN: %d ActiveCineSim %d (pCine->Recorded),
// from preview:  " and the Recorded flag of every cine from 0 to the
// partition count.
void LogSimCines(const char* function, uint32_t cn);

// The cines a record names from 1: its partition count, at most the last
// cine its caller sees.
uint32_t PartitionsInView(uint32_t cn);

// The row of a per-kind table (simulated, FireWire, Ethernet, streamer) for
// the camera's kind; `other` for a record of no known kind.
template <typename Ops>
const Ops& KindRow(const Ops (&rows)[4], const Ops& other, uint32_t cn) {
    const uint32_t kind = CP[cn].CameraKind;
    return kind < 4 ? rows[kind] : other;
}
