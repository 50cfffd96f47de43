// The base64 block that carries binary flash data inside "wrset" commands and
// "rdset" replies: a "begin-base64" header, lines of 60 characters each ended
// by backslash CR LF, and the "==== }" end that also closes the command's brace.
#pragma once

#include <cstdint>

#include "core/status_codes.h"

// Largest input one block carries.
constexpr int32_t kB64MaxInput = 8193;
// Input bytes per line (60 characters).
constexpr int32_t kB64LineBytes = 45;

// Room a block of length input bytes needs, the terminating NUL included.
constexpr int64_t Base64BlockSize(int64_t length) {
    const int64_t lines = (length + kB64LineBytes - 1) / kB64LineBytes;
    return 15 + (length + 2) / 3 * 4 + lines * 3 + 10;
}

// Encodes length bytes of src (0 to 8,193) as one block at dst. *pSize is the
// room at dst on entry and the block's length on return, the NUL included (0
// on failure). -270 for a length out of range, -271 when the room runs out.
ErrCode encode_block(const uint8_t* src, int32_t length, char* dst, int32_t* pSize);

// Decodes the block of srcLength characters at src into dst. *pSize is the room
// at dst on entry and the bytes written on return. Reading stops at the end
// marker "====" or once the room is full; nothing past srcLength is read.
// -272 when the text does not start with "begin-base64" (size 0); -273 to
// -276 for a damaged block and -277 for a padded end without its marker (size:
// the bytes written before).
ErrCode decode_block(const char* src, int32_t srcLength, uint8_t* dst, int32_t* pSize);
