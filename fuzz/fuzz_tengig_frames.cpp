// The 10-Gigabit packet path's receive over frames a camera sends: any
// frames (lengths, addresses, EtherTypes, sequence numbers, bytes) walked
// into an exactly sized buffer under any header, camera width and count.
// Nothing may be written past the buffer, and no more whole images may be
// counted than were asked for.
#include <arpa/inet.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/camera_record.h"
#include "fuzz_support.h"
#include "platform/packet_capture.h"
#include "transport/tengig.h"

namespace {

constexpr uint32_t kCn = 1;
constexpr uint32_t kLocal = 0x0A000001;   // 10.0.0.1
const uint8_t kAdapterMac[6] = {2, 0, 0, 0, 0, 1};
const uint8_t kCameraMac[6] = {2, 0, 0, 0, 0, 9};
constexpr uint32_t kMaxFrames = 64;
constexpr uint32_t kMaxFrameBytes = 9000;
constexpr uint64_t kMaxBuffer = 1u << 20;

// One adapter for the whole run: opening one costs a 5 MB batch buffer.
std::shared_ptr<plat::FrameQueue> Adapter() {
    static std::shared_ptr<plat::FrameQueue> queue = [] {
        CameraRecord& r = CP[kCn];
        r.CameraKind = kKindEthernet;
        r.FirmwareVersion = 700;
        r.LocalIP.sin_addr.s_addr = htonl(kLocal);
        auto q = std::make_shared<plat::FrameQueue>();
        if (AddPacketAdapter(q, kAdapterMac, kLocal) < 0) std::abort();
        SetCameraMac10g(kCn, kCameraMac);
        return q;
    }();
    return queue;
}

// The formats a header can describe: 8-bit, 16-bit, P10 in either, P12L.
IH Header(FuzzInput& in) {
    IH ih{};
    ih.biSize = 40;
    ih.biPlanes = 1;
    ih.biBitCount = in.TakeBool() ? 16 : 8;
    ih.biCompression = in.TakeBool() ? 1024 : 0;
    // Mostly small images, so that frames complete some; now and then any.
    ih.biWidth = in.TakeBool() ? in.Take<int32_t>() : static_cast<int32_t>(in.TakeBelow(4096));
    ih.biHeight = in.TakeBool() ? in.Take<int32_t>() : static_cast<int32_t>(in.TakeBelow(64)) - 8;
    return ih;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::shared_ptr<plat::FrameQueue> queue = Adapter();
    FuzzInput in(data, size);
    IH ih = Header(in);
    const uint32_t camWidth = in.TakeBool() ? in.Take<uint32_t>() : in.TakeBelow(8192);
    const uint32_t count = in.TakeBelow(8);
    const uint64_t bytes = in.TakeBelow(static_cast<uint32_t>(kMaxBuffer)) + 1;

    // The frames: a flag byte each (the camera's source address, the right
    // EtherType, the next sequence number or one of the input's), then the
    // frame's image bytes.
    const uint32_t frames = in.TakeBelow(kMaxFrames + 1);
    uint32_t seq = 0x200;
    for (uint32_t i = 0; i < frames; ++i) {
        const uint8_t flags = in.Take<uint8_t>();
        const uint32_t n = in.TakeBelow(kMaxFrameBytes + 1);
        std::string f(14 + 4, '\0');
        std::memcpy(&f[0], kAdapterMac, 6);
        const uint8_t other[6] = {2, 0, 0, 0, 0, 7};
        std::memcpy(&f[6], (flags & 1) ? other : kCameraMac, 6);
        const uint16_t type = (flags & 2) ? in.Take<uint16_t>() : 0x88B7;
        f[12] = static_cast<char>(type >> 8);
        f[13] = static_cast<char>(type & 0xFF);
        const uint32_t s = (flags & 4) ? in.Take<uint16_t>() : seq;
        seq = (s + 1) & 0xFFFF;
        f[16] = static_cast<char>((s >> 8) & 0xFF);
        f[17] = static_cast<char>(s & 0xFF);
        // Without flag 8 the image bytes start after the 32-byte header;
        // with it a short frame may end inside its own header.
        const size_t take = n < in.size() ? n : in.size();
        f.append(reinterpret_cast<const char*>(in.data()), take);
        if (!(flags & 8)) f.insert(18, 14, '\0');
        in.Skip(take);
        queue->Push(f);
    }

    std::unique_ptr<uint8_t[]> buffer(new uint8_t[bytes]);
    ImageRange range{0, count};
    // A short wait: the frames are all queued before the read starts.
    const ErrCode st = TenGigReadData(kCn, &ih, camWidth, &range, 1, bytes, buffer.get());
    FUZZ_CHECK(st == qv::kOk || st == qv::kTenGigLost || st == qv::kCmdTimeout || st == qv::kBadImageRange);
    FUZZ_CHECK(range.Cnt <= count);
    // What one read leaves on the adapter is not the next input's.
    FlushPackets10g(kCn);
    return 0;
}
