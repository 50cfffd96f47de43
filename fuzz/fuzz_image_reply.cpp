// The camera's "OK!" reply to an image request ("OK! c1: 1280 x 800 : 266 :
// 7") as the request's settings check it, then the byte counts that the
// transfer reads on the strength of it.
#include <cstdint>
#include <memory>

#include "core/image_formats.h"
#include "fuzz_support.h"
#include "transport/image_queue.h"

namespace {

// Formats a request may ask for: plain, the packed ones, the flash forms.
constexpr int32_t kRequested[] = {0, kPixFmt8, kPixFmt16, kPixFmtP10, kPixFmt16Left, kPixFmtFlashSized, kPixFmtP12L,
                                  kPixFmtStreamerFlash8, kPixFmtStreamerFlash16};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    ImageReplyCheck check{};
    check.bits = in.TakeBool() ? 16 : 8;
    check.requestedFmt = kRequested[in.TakeBelow(sizeof kRequested / sizeof kRequested[0])];
    check.flash = in.TakeBool();
    check.leftAligned = in.TakeBool();
    check.firstFlash = in.TakeBool() ? 1001 : 101;
    // A camera's sensor bounds the image, or nothing does (0).
    check.xmax = in.TakeBool() ? 0 : in.TakeBelow(1u << 16);
    check.ymax = in.TakeBool() ? 0 : in.TakeBelow(1u << 16);
    int32_t cine = in.Take<int32_t>();
    const uint32_t count = in.TakeBelow(1u << 20);
    const uint32_t flashImageSize = in.Take<uint32_t>();
    if (in.size() >= 20000) return -1;   // the reply comes in the 20,000-byte command buffer

    // The reply exactly as long as the camera's bytes.
    std::unique_ptr<char[]> reply(new char[in.size() ? in.size() : 1]);
    if (in.size()) std::memcpy(reply.get(), in.data(), in.size());
    IH ih{};
    ih.biSize = 40;
    int32_t pixFmt = check.requestedFmt;
    uint32_t ssrc = 0xFFFFFFFFu;
    const ErrCode st = ParseImageReply(std::string_view(reply.get(), in.size()), check, &cine, &ih, &pixFmt, &ssrc);
    FUZZ_CHECK(st == qv::kOk || st == qv::kBadImageResponse || st == qv::kImageBufferTooSmall);
    FUZZ_CHECK(cine >= 0);
    if (st != qv::kOk) return 0;

    FUZZ_CHECK(ih.biWidth >= 0 && ih.biHeight >= 0);
    FUZZ_CHECK(!check.xmax || static_cast<uint32_t>(ih.biWidth) <= check.xmax);
    FUZZ_CHECK(!check.ymax || static_cast<uint32_t>(ih.biHeight) <= check.ymax);
    FUZZ_CHECK(ih.biBitCount == 8 || ih.biBitCount == 16);
    FUZZ_CHECK(pixFmt >= -kPixFmtLimit && pixFmt <= kPixFmtLimit);
    // A RAM request takes only the format it can hold.
    if (!check.flash && (check.requestedFmt == kPixFmtP10 || check.requestedFmt == kPixFmtP12L))
        FUZZ_CHECK(pixFmt == check.requestedFmt);

    // The transfer's byte count covers every row the reception reads.
    const uint64_t total = ImageTransferSize(&ih, pixFmt, count, flashImageSize);
    const uint64_t row = RowBytesForFormat(&ih, pixFmt);
    if (pixFmt != kPixFmtFlashSized) {
        const unsigned __int128 rows = static_cast<unsigned __int128>(row) * static_cast<uint64_t>(ih.biHeight) * count;
        FUZZ_CHECK(rows <= total || total == UINT64_MAX);
    } else {
        FUZZ_CHECK(total == static_cast<uint64_t>(count) * flashImageSize);
    }
    return 0;
}
