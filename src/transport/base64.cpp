// The base64 block of the flash transfers.
#include "transport/base64.h"

#include <cstring>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kHeader[] = "begin-base64\\\r\n";       // 15 bytes
constexpr int32_t kHeaderLength = 15;
constexpr int32_t kMagicLength = 12;                  // "begin-base64"
constexpr char kEnd[] = "==== } \r\n";                // 9 bytes and the NUL
constexpr int32_t kEndRoom = 10;
constexpr char kLineEnd[] = "\\\r\n";

// Value of an alphabet character, -1 for any other byte.
struct DecodeTable {
    int8_t v[256];
    constexpr DecodeTable() : v{} {
        for (int i = 0; i < 256; ++i) v[i] = -1;
        for (int i = 0; i < 64; ++i) v[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
    }
};
constexpr DecodeTable kDecode;

// Writes into dst while room lasts; a write at the end of the room fails.
struct Out {
    char* dst;
    int32_t room;
    int32_t pos = 0;
    bool Put(char c) {
        if (pos >= room) return false;
        dst[pos++] = c;
        return true;
    }
    bool Put(const char* text) {
        for (; *text; ++text)
            if (!Put(*text)) return false;
        return true;
    }
};

// One group of up to three input bytes as four characters, "=" for the
// missing ones.
bool PutGroup(Out& out, const uint8_t* p, int32_t n) {
    const uint32_t w = (uint32_t{p[0]} << 16) | (n > 1 ? uint32_t{p[1]} << 8 : 0) | (n > 2 ? uint32_t{p[2]} : 0);
    return out.Put(kAlphabet[(w >> 18) & 63]) && out.Put(kAlphabet[(w >> 12) & 63]) &&
           out.Put(n > 1 ? kAlphabet[(w >> 6) & 63] : '=') && out.Put(n > 2 ? kAlphabet[w & 63] : '=');
}

}  // namespace

ErrCode encode_block(const uint8_t* src, int32_t length, char* dst, int32_t* pSize) {
    if (!pSize) return qv::kNullPointer;
    const int32_t room = *pSize;
    *pSize = 0;
    if (length < 0 || length > kB64MaxInput) return qv::kB64InputTooBig;
    if (!dst || room < kHeaderLength + 1 || (length > 0 && !src)) return qv::kB64BufferTooSmall;

    Out out{dst, room};
    out.Put(kHeader);
    for (int32_t line = 0; line < length; line += kB64LineBytes) {
        const int32_t lineEnd = line + kB64LineBytes < length ? line + kB64LineBytes : length;
        for (int32_t i = line; i < lineEnd; i += 3) {
            const int32_t n = lineEnd - i < 3 ? lineEnd - i : 3;
            if (!PutGroup(out, src + i, n)) return qv::kB64BufferTooSmall;
        }
        if (!out.Put(kLineEnd)) return qv::kB64BufferTooSmall;
    }
    if (room - out.pos < kEndRoom) return qv::kB64BufferTooSmall;
    std::memcpy(dst + out.pos, kEnd, kEndRoom);
    *pSize = out.pos + kEndRoom;
    return qv::kOk;
}

ErrCode decode_block(const char* src, int32_t srcLength, uint8_t* dst, int32_t* pSize) {
    if (!pSize) return qv::kNullPointer;
    const int64_t room = *pSize > 0 && dst ? *pSize : 0;
    *pSize = 0;
    if (!src || srcLength < kMagicLength || std::memcmp(src, kHeader, kMagicLength) != 0) return qv::kB64NotValid;

    const auto* in = reinterpret_cast<const uint8_t*>(src);
    int64_t pos = kMagicLength;
    int64_t written = 0;
    bool padded = false;
    ErrCode status = qv::kOk;

    while (written < room) {
        uint32_t group[4] = {0, 0, 0, 0};
        int chars = 0;
        bool groupPadded = false;
        bool endMarker = false;
        while (chars < 4) {
            if (pos >= srcLength) {
                *pSize = static_cast<int32_t>(written);
                return padded ? qv::kB64NoEndMarker : qv::kB64Malformed;
            }
            const uint8_t c = in[pos];
            if (kDecode.v[c] >= 0) {
                if (padded) {
                    status = qv::kB64DataAfterPad;
                    break;
                }
                group[chars++] = static_cast<uint32_t>(kDecode.v[c]);
                ++pos;
            } else if (c == '\\') {
                if (srcLength - pos < 3 || in[pos + 1] != '\r' || in[pos + 2] != '\n') {
                    status = qv::kB64InvalidSlash;
                    break;
                }
                pos += 3;
            } else if (c == '=') {
                if (srcLength - pos >= 4 && std::memcmp(in + pos, "====", 4) == 0) {
                    endMarker = true;
                    break;
                }
                // Padding: the missing characters count as "A" and the group ends.
                groupPadded = true;
                padded = true;
                ++pos;
                break;
            } else if (c == ' ') {
                ++pos;
            } else {
                status = qv::kB64UnknownChar;
                break;
            }
        }
        if (status != qv::kOk || endMarker) break;

        const uint32_t w = (group[0] << 18) | (group[1] << 12) | (group[2] << 6) | group[3];
        const uint8_t bytes[3] = {static_cast<uint8_t>(w >> 16), static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w)};
        int n = 3;
        if (groupPadded) n = chars >= 3 ? 2 : chars == 2 ? 1 : 0;
        for (int i = 0; i < n && written < room; ++i) dst[written++] = bytes[i];
    }
    *pSize = static_cast<int32_t>(written);
    return status;
}
