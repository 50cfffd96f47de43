// The host FireWire driver: which one stores the camera's packets, and the
// unpacking of its receive areas into plain image bytes.
//
// Each camera packet is a two-word CIP header and its data; the drivers add
// their own framing:
//   OHCI      4-byte packet header (high nibble 0xA, data length L at bytes
//             2-3, CIP header included), CIP header, L - 8 data bytes, 4-byte
//             trailer; an empty packet has L = 8 (16 bytes in all)
//   VAIO      CIP header, frameBytes - 8 data bytes; an empty packet is the
//             CIP header alone
//   Unibrain  h bytes, CIP header, frameBytes - 8 data bytes, h bytes (h is 4
//             when the area's first byte is 0xA0, else 0); empty: h, CIP, h
// The data-block counter (DBC, byte 3 of the first CIP word) advances by
// DbcStep(frameBytes) from one data packet to the next; an empty packet
// carries the DBC of the next data packet.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/status_codes.h"

// Host driver kinds.
constexpr uint32_t kFwDriverNone = 0;       // not identified: receive areas are copied as they are
constexpr uint32_t kFwDriverUnibrain = 1;
constexpr uint32_t kFwDriverOhci = 2;
constexpr uint32_t kFwDriverVaio = 3;

// One kind for all FireWire cameras, decided once per process by the first
// pool build that has a FireWire camera.
extern std::atomic<uint32_t> HostDriverKind;
extern std::atomic<uint32_t> HostDriverIdentified;

// Test read through one FireWire camera; decides the host driver kind. Once
// the kind is known it reads nothing and gives 0; a failed test read leaves
// the kind unknown, so the next camera or pool build tries again.
ErrCode Identify1394(uint32_t cn);

// DBC advance between data packets: 1 for frameBytes 8-1,032, 2 for
// 1,033-2,056, 4 otherwise.
uint8_t DbcStep(uint32_t frameBytes);

// What an unpacker met on its way (the counts its debug line prints).
struct UnpackCounts {
    uint32_t emptyBegin;   // empty packets before the first data
    uint32_t emptyAll;
    uint32_t scanned;
};

// Fill length bytes of dest from the receive area src of srcLength bytes,
// whose full packets carry frameBytes (payload + 8) bytes of CIP header and
// data. Nothing past srcLength is read. 0: the image is complete; -207 a bad
// header, -208 a DBC jump or an area that ends before the image is complete
// (Unibrain fills the missing bytes with 0x55), -209 (VAIO) a data packet
// without a header after it.
ErrCode UnPackOHCI(uint8_t* dest, const uint8_t* src, uint32_t srcLength, uint32_t frameBytes, uint32_t length,
                   UnpackCounts* counts = nullptr);
ErrCode UnpackVaio(uint8_t* dest, const uint8_t* src, uint32_t srcLength, uint32_t frameBytes, uint32_t length,
                   UnpackCounts* counts = nullptr);
ErrCode UnpackUnibrain(uint8_t* dest, const uint8_t* src, uint32_t srcLength, uint32_t frameBytes, uint32_t length,
                       UnpackCounts* counts = nullptr);
