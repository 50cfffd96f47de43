// Camera versions that code compares against one by one, each under one
// name. The model catalogue (params/model_tables.cpp) lists every model in
// its tables and holds the sets of models that share a behaviour; what
// stands here are the few numbers code must name itself, kept at this layer
// because the transport already asks about the FireWire heads.
#pragma once

#include <cstdint>

// ---- The FireWire heads, versions 4 to 6 ----
constexpr uint32_t kFireWireCamVerFirst = 4;
constexpr uint32_t kFireWireCamVerLast = 6;
constexpr bool IsFireWireCamVer(uint32_t camVer) {
    return camVer >= kFireWireCamVerFirst && camVer <= kFireWireCamVerLast;
}
// The serials their serial register reads; a Setup keeps the serial s of
// such a head as kFireWireSerialFirst + s (0 stays 0).
constexpr uint32_t kFireWireSerialFirst = 0x58000;
constexpr uint32_t kFireWireSerialLast = 0x58FFF;

// ---- The streamer cameras: every code above this one ----
constexpr uint32_t kStreamerCamVerBase = 0x40000000;
constexpr bool IsStreamerCamVer(uint32_t camVer) { return camVer > kStreamerCamVerBase; }

// ---- Models by the part they play ----
constexpr uint32_t kFourHeadFireWireCamVer = 6;   // four heads on FireWire
constexpr uint32_t kMultiHeadHostCamVer = 39;     // the head type is kept in the record
constexpr uint32_t kFourHeadCamVer = 62;          // four heads, 2 x 2 in one image
constexpr uint32_t kJ4VirtualCamVer = 310;        // the J4 system camera the library makes
constexpr uint32_t kUnknownHeadCamVer = 660;      // the head taken when none is known
constexpr uint32_t kDefaultSimCamVer = 16001;     // the simulated camera a process starts with

// ---- Single models that code treats apart from the rest ----
constexpr uint32_t kE7CamVer = 7;
constexpr uint32_t kE73CamVer = 73;
constexpr uint32_t kVamo81CamVer = 81;
constexpr uint32_t kX120CamVer = 120;
constexpr uint32_t kX125CamVer = 125;
constexpr uint32_t kX135CamVer = 135;
constexpr uint32_t kVamo802CamVer = 802;
constexpr uint32_t kE1030CamVer = 1030;
constexpr uint32_t kQv16_2501CamVer = 2501;
constexpr uint32_t kQv16_3001CamVer = 3001;
constexpr uint32_t kQv16_4001CamVer = 4001;
constexpr uint32_t kQv16_13001CamVer = 13001;
constexpr uint32_t kQv16_30001CamVer = 30001;
constexpr uint32_t kStream3001CamVer = 0x40000BB9;

// ---- Qv16 models that keep offset maps of their own: a second offsets file
// for the black reference, ".b2" files when binned, and no offsets in the
// flash copy ----
constexpr uint32_t kOwnOffsetsCamVers[] = {12001, 12002, 13001, 40001, 100002};
constexpr bool KeepsOwnOffsets(uint32_t camVer) {
    for (uint32_t v : kOwnOffsetsCamVers)
        if (v == camVer) return true;
    return false;
}
