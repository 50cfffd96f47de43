// Control codes of the maker's 10-Gigabit network driver ("\\.\Qv10g"),
// shared by the library and the driver's stand-in.
#pragma once

#include <cstdint>

// 4-byte answer: the driver version, major in the high byte, minor in the
// next, build in the low 16 bits.
constexpr uint32_t kQv10gIoVersion = 0x170040;
// 10-byte input {u32 ifIndex, 6-byte camera hardware address}: the device
// delivers that camera's frames of that adapter.
constexpr uint32_t kQv10gIoBind = 0x170038;
// No data: the device lets the camera go.
constexpr uint32_t kQv10gIoUnbind = 0x17003C;
// The bytes after the image data of every completed read: the request's
// stream source id, big-endian.
constexpr uint32_t kQv10gTrailerBytes = 4;
