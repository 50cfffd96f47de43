// Cine selectors: how a cine and a selector name a camera variable, which
// value type each carries, and on which cameras and firmware versions each
// exists, per cine and in its live form. One key table and one support
// table hold all of it; the functions below read their columns.
//
// Cine numbers: -2 the default cine ("defc."), -1 the live cine, 0 the
// preview cine and 1.. the partitions ("c%d."), and from QvFirstFlashCine
// the cines kept in non-volatile memory ("fc%d." with the number minus the
// first one).
#pragma once

#include <cstdint>
#include <span>

#include "core/record_blocks.h"
#include "core/status_codes.h"

// Value types of the cine selectors (CineSelType).
enum CineSelType : uint32_t {
    kCineNoType = 0,      // not a cine selector (or a compound one without a variable)
    kCineUint = 1,
    kCineInt = 2,
    kCineText = 3,
    kCineTime = 4,        // Time64
    kCineFloat = 5,       // f32
    kCineSpecial = 6,     // converted by its own rule
    kCineGammaInt = 7,    // three i32
    kCineGammaFloat = 8,  // three f32
    kCineLongText = 9,    // up to 4,096 characters
};

// How the live form of a selector's key starts.
enum class LivePrefix : uint8_t {
    None,    // the suffix alone
    Video,   // "video."
    Defc,    // "defc." (the default cine stands for the live one)
    Irig,    // "irig." with the suffix "gps"
};

// Flags of a key-table row.
enum CineKeyFlag : uint8_t {
    kKeyCineOnly = 1,        // always the cine key; the live form names the default cine
    kKeySpecial = 2,         // converted by a rule of its own
    kKeySettable = 4,        // writable on a cine without a recording
    kKeyStoredSettable = 8,  // writable on a cine that holds a recording, and on flash cines
};

struct CineSelKey {
    uint32_t sel;
    const char* suffix;       // null: no camera variable (the compound selectors)
    const char* qv16Suffix;   // null: the same as suffix
    LivePrefix live;
    uint8_t type;             // CineSelType on older models
    uint8_t qv16Type;         // on Qv16 cameras
    uint8_t flags;
    uint16_t valueBytes;      // what the caller's buffer must hold (the header documents it)
};

// A gate of the support table: what firmware (fw) or model a form needs.
enum class Gate : uint8_t {
    Never,
    Always,
    Above,              // fw > a
    AtLeast,            // fw >= a
    Qv16,
    NotQv16Above,       // not Qv16 and fw > a
    NotQv16AtLeast,     // not Qv16 and fw >= a
    Qv16OrAtLeast,      // Qv16, or fw >= a
    Capability,         // the capability selector a answers not 0
    Qv16AtLeastElseAbove,  // Qv16: fw >= a; others: fw > b
};

struct SupportGate {
    Gate kind;
    uint32_t a, b;
};

struct CineSupportRow {
    uint32_t lo, hi;          // selectors
    SupportGate cine;         // the per-cine form (CineSelSupported)
    SupportGate live;         // the live form (LiveSelSupported)
};

std::span<const CineSelKey> CineSelKeyTable();
std::span<const CineSupportRow> CineSupportTable();
// The key-table row of a selector, or null.
const CineSelKey* FindCineSelKey(uint32_t sel);

// Type of the selector on the camera (Qv16 cameras take floats where older
// ones take integers); 0 outside the table.
uint32_t CineSelTypeOf(uint32_t sel, uint32_t cn);
uint32_t IsCineOnlySel(uint32_t sel);
uint32_t IsSpecialCineSel(uint32_t sel);
uint32_t CineSelSettable(uint32_t sel);
uint32_t StoredCineSelSettable(uint32_t sel);
// 1 when the per-cine form, respectively the live form, exists on the
// camera (the live form also answers the capability selectors 9008-9017).
uint32_t CineSelSupported(uint32_t cn, uint32_t sel);
uint32_t LiveSelSupported(uint32_t cn, uint32_t sel);
// The capability selector answered, and not 0.
bool CapabilityOn(uint32_t cn, uint32_t sel);
// Bytes a selector's value takes in the caller's buffer; 0 outside the table.
uint32_t CineSelValueBytes(uint32_t sel);
// The value fits the 8-byte slot of the typed cine forms (QviCineGet ...).
bool CineValueFits8(uint32_t sel);

// Writes the camera variable of a cine and a selector into key (keySize
// bytes). withCine not 0: the cine's prefix ("fc%d.", "defc.", "c%d."; -1
// and other negative cines answer 114); 0: the live prefix. Then the
// selector's suffix. A key that does not fit answers 114 and leaves key
// empty.
ErrCode GetSzCineStr(char* key, uint32_t keySize, uint32_t cn, int32_t cine, uint32_t sel, uint32_t withCine);
// Room that every key fits in.
constexpr uint32_t kCineKeySize = 64;

// The cine-state array a cine selector reads: as many entries as the caller
// sees cines (16, 64, or the camera's maxcines).
uint32_t CineStateEntries(uint32_t cn);
// -293 unless the cine is -2, -1, 0 up to the partition count (and inside the
// state array and the record's blocks), or one of the camera's flash cines.
ErrCode CheckCineNumber(uint32_t cn, int32_t cine);
// The cine lies in non-volatile memory.
bool IsFlashCine(int32_t cine);
// The record's parameter block that stands for a cine: entry 0 for the
// default, live and flash cines. Null when the record holds none there.
AcquiParams* RecordCineBlock(uint32_t cn, int32_t cine);
