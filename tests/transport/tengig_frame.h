// One 10-Gigabit image frame as a camera sends it: the Ethernet addresses
// and type, then the 32-byte header's sequence number (bytes 16-17), the
// request's id (18-21, read by the driver as the trailer) and the flag of a
// request's last frame (22); the payload follows the header.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace tengigtest {

inline std::string Frame(const uint8_t* dst, const uint8_t* src, uint32_t seq, const std::string& payload,
                         uint32_t ssrc = 0, bool last = false, uint16_t type = 0x88B7) {
    std::string f(32, '\0');
    std::memcpy(&f[0], dst, 6);
    std::memcpy(&f[6], src, 6);
    f[12] = static_cast<char>(type >> 8);
    f[13] = static_cast<char>(type & 0xFF);
    f[16] = static_cast<char>((seq >> 8) & 0xFF);
    f[17] = static_cast<char>(seq & 0xFF);
    for (int i = 0; i < 4; ++i) f[static_cast<size_t>(18 + i)] = static_cast<char>(ssrc >> (24 - 8 * i));
    f[22] = last ? 1 : 0;
    return f + payload;
}

}   // namespace tengigtest
