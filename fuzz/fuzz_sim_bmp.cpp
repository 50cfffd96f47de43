// The BMP picture a simulated camera shows (the "preview.bmp" a user puts in
// the repository), placed into a frame of any size on a sensor of any size,
// for every colour-filter layout and for a four-head camera.
#include <cstdint>
#include <memory>

#include "core/camera_record.h"
#include "core/model_numbers.h"
#include "camera/simulated_images.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const int32_t frameW = 1 + static_cast<int32_t>(in.TakeBelow(300));
    const int32_t frameH = 1 + static_cast<int32_t>(in.TakeBelow(300));
    CameraRecord& r = CP[0];
    r.Caps.xmax = in.TakeBelow(600);
    r.Caps.ymax = in.TakeBelow(600);
    r.CfaCode = in.TakeBelow(9);
    const bool fourHeads = in.TakeBool();
    r.CamVer = fourHeads ? kMultiHeadHostCamVer : 0;
    r.HeadCamVer = fourHeads ? kFourHeadCamVer : 0;

    IH header{};
    header.biSize = 40;
    header.biWidth = frameW;
    header.biHeight = frameH;
    header.biPlanes = 1;
    header.biBitCount = 8;
    const size_t frameBytes = static_cast<size_t>(frameW) * static_cast<size_t>(frameH);
    std::unique_ptr<uint8_t[]> frame(new uint8_t[frameBytes]);
    // The file exactly as large as its bytes.
    std::unique_ptr<uint8_t[]> file(new uint8_t[in.size() ? in.size() : 1]);
    if (in.size()) std::memcpy(file.get(), in.data(), in.size());
    const ErrCode st = PlaceSimulatedBmp(0, &header, frame.get(), file.get(), in.size());
    FUZZ_CHECK(st == qv::kOk || st == qv::kNoSimulatedImageFile);
    return 0;
}
