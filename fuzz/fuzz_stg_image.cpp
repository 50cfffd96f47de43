// A settings image in memory, as a camera's flash copy brings it: the 88-byte
// header's geometry, the checks of the Setup and HardAdj blocks it places, and
// the blocks taken into a camera record, with either width of offset pixel.
// Nothing is read outside the image's bytes. (fuzz_stg reads whole files.)
#include <cstdint>
#include <memory>

#include "core/camera_record.h"
#include "core/record_blocks.h"
#include "core/status_codes.h"
#include "fuzz_support.h"
#include "settings/stg_image.h"

namespace {

Setup gSetup;
HardAdj gHardAdj;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const uint32_t offsetBytesPerPixel = in.TakeBool() ? 2 : 1;
    const bool connected = in.TakeBool();
    const bool fireWire = in.TakeBool();
    const uint32_t serial = in.Take<uint32_t>();
    // Map buffers of the record: none, or any room.
    const uint64_t offsetRoom = in.TakeBool() ? 0 : in.Take<uint32_t>();
    const uint64_t gainRoom = in.TakeBool() ? 0 : in.Take<uint32_t>();
    if (in.size() > kStgImageMax) return -1;

    // The image exactly as long as its bytes.
    const size_t n = in.size();
    std::unique_ptr<uint8_t[]> image(new uint8_t[n ? n : 1]);
    if (n) std::memcpy(image.get(), in.data(), n);

    StgLayout layout{};
    const StgBounds bounds{n, offsetBytesPerPixel, offsetRoom, gainRoom};
    if (StgGeometryHolds(image.get(), bounds, &layout)) {
        // What the header places lies inside the image and after the header.
        FUZZ_CHECK(layout.setupAt == kStgHeaderSize);
        FUZZ_CHECK(uint64_t{layout.setupAt} + layout.setupBytes <= layout.hardAdjAt);
        FUZZ_CHECK(layout.imageEnd == uint64_t{layout.hardAdjAt} + layout.hardAdjBytes && layout.imageEnd <= n);
        FUZZ_CHECK(!offsetRoom || layout.offsetsBytes <= offsetRoom);
        FUZZ_CHECK(!gainRoom || layout.gainsBytes <= gainRoom);
        const ErrCode st = CheckStgBlocks(image.get(), layout, connected ? &serial : nullptr, fireWire);
        FUZZ_CHECK(st == qv::kOk || (st <= qv::kNotAStgFile && st >= qv::kStgDifferentSerials));
    }

    // The record's reader: a camera with its blocks and no maps.
    CameraRecord& r = CP[0];
    r.pSetup = &gSetup;
    r.pHardAdj = &gHardAdj;
    r.pPixOffOrig = nullptr;
    r.pPixGainOrig = nullptr;
    r.CameraKind = connected ? kKindEthernet : kKindSimulated;
    r.Serial = serial;
    r.hLiveCine = nullptr;
    const ErrCode st = AnalyseStgImage(0, image.get(), n, offsetBytesPerPixel);
    FUZZ_CHECK(st == qv::kOk || st == qv::kCannotReadStgHeader ||
               (st <= qv::kNotAStgFile && st >= qv::kStgDifferentSerials));
    return 0;
}
