// The discovery reply of both camera generations ("QV7 <port>" and
// "QV16 <port> <version> <serial> "name""), exactly as a datagram brings it:
// not terminated, any bytes, up to the 10,000 a reply may hold.
#include <arpa/inet.h>

#include <cstdint>
#include <memory>

#include "camera/discovery.h"
#include "fuzz_support.h"
#include "qvcon/params.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kDiscoveryReplyMax) return -1;
    // The datagram in a buffer of its own size, so a read past it is seen.
    std::unique_ptr<char[]> datagram(new char[size ? size : 1]);
    if (size) std::memcpy(datagram.get(), data, size);

    sockaddr_in source{};
    source.sin_family = AF_INET;
    source.sin_addr.s_addr = htonl(0x7F000002u);
    source.sin_port = htons(40000);
    DiscoveredCam cam;
    std::memset(&cam, 0xA5, sizeof cam);
    if (!ParseDiscoveryReply(datagram.get(), size, source, &cam)) return 0;

    FUZZ_CHECK(size >= 4 && data[0] == 'Q' && data[1] == 'V');
    FUZZ_CHECK(cam.generation == 7 || cam.generation == 16);
    FUZZ_CHECK(cam.CameraIP.sin_family == AF_INET && cam.CameraIP.sin_addr.s_addr == source.sin_addr.s_addr);
    FUZZ_CHECK(cam.CameraIP.sin_port != 0);
    FUZZ_CHECK(cam.Offline == 0 && cam.AnswerTime == 0);
    FUZZ_CHECK(Terminated(cam.Name, sizeof cam.Name));
    if (cam.generation == 16) {
        FUZZ_CHECK(QvfIsKnownCamera(cam.Vers));
    } else {
        // A first-generation reply names no camera yet.
        FUZZ_CHECK(cam.Serial == 0 && cam.Vers == 0 && cam.Name[0] == 0);
    }
    // The name never holds the quote that ends it.
    FUZZ_CHECK(std::strchr(cam.Name, '"') == nullptr);
    return 0;
}
