// Camera identity, versions and J4 queries: what a client asks about one
// camera of the pool. Most answers come from the camera record; serial, name,
// description, a few versions and the lens shutter are asked of the camera.
// The exported functions are declared in qvcon/pool.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/status_codes.h"
#include "qvcon/pool.h"
#include "qvcon/types.h"

// The library build number, third part of the version text "13,6,800,0".
constexpr uint32_t kLibraryBuild = 800;


// Shutter accessory version when there is none.
constexpr uint32_t kNoShutterVersion = 65535;

// The head camera of a multi-head host is model 6 or 62 (62 for the second).
bool IsMultiheadCamera(uint32_t cn);
bool IsMultiheadVersion62(uint32_t cn);
// No camera of the pool reports this serial (each asked through QvGetCameraID).
bool IsSerialFree(uint32_t serial);

// The record's cached name with "*" appended, at most 15 characters: the
// name shown when the camera itself could not be asked. out holds 16 bytes.
void MarkedName(uint32_t cn, char* out);

// The shutter accessory's lines in a console reply to "lens \"si\"": for each
// key its last occurrence, the text after "SERRCV: " up to the line feed, at
// most 49 characters; a missing line stays empty.
struct ShutterInfo {
    enum Field { kId, kProduct, kSerialNo, kRev, kBoard, kSw, kFields };
    static constexpr const char* kKeys[kFields] = {
        "SERRCV: vshutter id", "SERRCV: product", "SERRCV: s/n",
        "SERRCV: rev",         "SERRCV: board",   "SERRCV: vshutter sw",
    };
    std::string text[kFields];
};
ShutterInfo ParseShutterInfo(std::string_view reply);
// "vshutter sw: 1.23" gives 0x0123: the BCD of the number after the first
// ':' times 256 plus the BCD of the number after the next '.' (0 without
// one); 65535 without a ':'.
uint32_t ShutterVersion(const std::string& sw);
// The six lines (sw, id, product, s/n, rev, board), each ended by a line
// feed, cut to size.
void FormatShutterInfo(const ShutterInfo& info, char* text, uint32_t size);

// Tests: every camera answers QvParamsChanged again as on its first call.
void ResetParamsChangedForTest();
