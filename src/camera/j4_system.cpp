// J4 multi-head systems: the kept-field copies of the pairing, the image
// numbering of the virtual camera, the merge of its slices' cine parameters
// and the parallel transfer of a range of virtual images.
#include "camera/j4_system.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "camera/simulated_images.h"
#include "core/block_layout.h"
#include "core/caller_version.h"
#include "diag/debug_log.h"
#include "imaging/packed_formats.h"
#include "params/cine_params.h"
#include "platform/clock.h"
#include "qvcon/frame.h"
#include "transport/cmd_timeouts.h"
#include "transport/command_channel.h"
#include "transport/image_queue.h"
#include "transport/socket_io.h"

namespace {

J4SendImageRequestFn gSendImageRequest = nullptr;

// ---- kept fields ----

constexpr KeptField kCapabilitiesKept[] = {
    {offsetof(Capabilities, maxcines), sizeof(uint32_t)},
    {offsetof(Capabilities, kernsz), sizeof(uint32_t)},
    {offsetof(Capabilities, membpp), sizeof(uint32_t)},
    {offsetof(Capabilities, framround), sizeof(uint32_t)},
    {offsetof(Capabilities, maxheads), sizeof(uint32_t)},
};
constexpr KeptField kSetupKept[] = {
    {kSetupSigChannels, sizeof(uint16_t)},
    {kSetupSigEnable, sizeof(uint8_t)},
    {kSetupSigChannelsV, sizeof(uint16_t)},
};
constexpr KeptField kHardAdjKept[] = {
    {kHaMemCode * sizeof(uint32_t), sizeof(uint32_t)},
};

// The unit's own memory and signal boards stay its own: the rest of the
// block comes from the source.
template <typename Block>
void CopyKeeping(Block* dst, const Block* src, std::span<const KeptField> kept) {
    if (!dst || !src || dst == src) return;
    std::array<uint8_t, 8> saved[8];
    for (size_t i = 0; i < kept.size() && i < 8; ++i)
        std::memcpy(saved[i].data(), reinterpret_cast<const uint8_t*>(dst) + kept[i].offset, kept[i].size);
    std::memcpy(dst, src, sizeof(Block));
    for (size_t i = 0; i < kept.size() && i < 8; ++i)
        std::memcpy(reinterpret_cast<uint8_t*>(dst) + kept[i].offset, saved[i].data(), kept[i].size);
}

// ---- numbering ----

// floor(n / s) and the remainder that goes with it, never negative (s > 0).
int64_t FloorDiv(int64_t n, int64_t s) {
    const int64_t q = n / s;
    return (n % s != 0 && n < 0) ? q - 1 : q;
}
int64_t FloorMod(int64_t n, int64_t s) {
    const int64_t m = n % s;
    return m < 0 ? m + s : m;
}

// The source of a virtual camera and its slice count, when its links name records.
bool VirtualLinks(uint32_t virtualCn, uint32_t* source, uint32_t* slices) {
    if (!J4NamesRecord(virtualCn)) return false;
    const CameraRecord& v = CP[virtualCn];
    if (!J4NamesRecord(v.SourceCN)) return false;
    const CameraRecord& s = CP[v.SourceCN];
    if (s.SliceCnt < 1 || s.SliceCnt > kJ4MaxSlices || !J4NamesRecord(s.UnitCN[0])) return false;
    *source = v.SourceCN;
    *slices = s.SliceCnt;
    return true;
}

uint32_t SaturateU32(int64_t v) {
    return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, std::numeric_limits<uint32_t>::max()));
}
int32_t SaturateI32(int64_t v) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// ---- the parallel transfer ----

// Marked lost by a receive on this or another thread (an atomic word).
bool Lost(uint32_t cn) { return std::atomic_ref<uint32_t>(CP[cn].Offline).load() != 0; }

bool IsPackedFormat(int32_t pixFmt) { return pixFmt == kPixFmtP10 || pixFmt == kPixFmtP12L; }
uint64_t Dim(int32_t v) { return v > 0 ? static_cast<uint64_t>(v) : 0; }

// One slice's part of a range: its request and where it stands.
struct SliceRequest {
    uint32_t cn = kMaxCameras;
    uint32_t kind = 0;
    ImageRange range{};        // on the slice
    int32_t cine = 0;          // as the reply named it
    IH ih{};                   // the reply's header
    int32_t pixFmt = 0;
    HANDLE recvMutex = nullptr;   // the predecessor's latch
    HANDLE ownMutex = nullptr;
    uint32_t prevTimeOut = 0;
    uint32_t slot = kFlashSlot;
    bool registered = false;
    bool sent = false;         // the camera accepted it and will send its images
    bool waited = false;       // the predecessor's latch is taken
    uint64_t imageBytes = 0;
    uint64_t received = 0;     // images of it read so far
};


// Reads and drops the images of a request nobody will keep, so that the
// slice's next request finds its own data first; a slice that does not
// deliver them is marked lost.
void DiscardRest(SliceRequest& q) {
    if (!q.sent || !OnImageRing(q.kind)) return;
    const uint64_t images = q.range.Cnt > q.received ? q.range.Cnt - q.received : 0;
    uint64_t left = images * q.imageBytes;
    if (q.imageBytes != 0 && left / q.imageBytes != images) left = std::numeric_limits<uint64_t>::max();
    constexpr uint64_t kChunk = 1u << 20;
    std::unique_ptr<uint8_t[]> scratch(left ? new (std::nothrow) uint8_t[std::min(left, kChunk)] : nullptr);
    while (scratch && left > 0) {
        const uint64_t want = std::min(left, kChunk);
        if (static_cast<uint64_t>(DataRecvl(q.cn, scratch.get(), want, DataTimeOut(q.cn, want))) < want) break;
        left -= want;
    }
    if (left > 0) MarkCameraLost(q.cn, true);
    q.received = q.range.Cnt;
}

// A request refused after the camera may have announced its data leaves the
// data path out of step: only an error reply or a lost connection is known
// to send nothing.
bool RefusalMaySendData(ErrCode st) {
    return st < 0 && st != qv::kCmdErrReply && st != qv::kCmdTimeout && st != qv::kCmdEmpty;
}

void FlipReceived(const IH& ih, int32_t pixFmt, uint8_t* image) {
    if (IsPackedFormat(pixFmt) || pixFmt == kPixFmtFlashSized) return;
    qv::FlipRows(image, RowBytesForFormat(&ih, pixFmt), Dim(ih.biHeight));
}

}  // namespace

std::span<const KeptField> CapabilitiesKeptFields() { return kCapabilitiesKept; }
std::span<const KeptField> SetupKeptFields() { return kSetupKept; }
std::span<const KeptField> HardAdjKeptFields() { return kHardAdjKept; }

void CopyCapabilitiesKeep(Capabilities* dst, const Capabilities* src) { CopyKeeping(dst, src, CapabilitiesKeptFields()); }
void CopySetupKeep(Setup* dst, const Setup* src) { CopyKeeping(dst, src, SetupKeptFields()); }
void CopyHardAdjKeep(HardAdj* dst, const HardAdj* src) { CopyKeeping(dst, src, HardAdjKeptFields()); }

void SetJ4ImageRequestSender(J4SendImageRequestFn send) { gSendImageRequest = send; }

ErrCode GetSliceImgNr(uint32_t virtualCn, int32_t cine, int32_t imageNo, uint32_t* sliceCn, int32_t* sliceImageNo) {
    if (!sliceCn || !sliceImageNo) return qv::kNullPointer;
    uint32_t source = 0, slices = 0;
    if (!VirtualLinks(virtualCn, &source, &slices)) return LogErr(qv::kBadCameraNumber, "GetSliceImgNr");
    const CameraRecord& s = CP[source];
    const uint32_t first = s.UnitCN[0];
    if (cine <= 0) {
        *sliceCn = first;
        *sliceImageNo = 0;
        return qv::kOk;
    }
    if (static_cast<uint32_t>(cine) >= kMaxCines) return LogErr(qv::kBadCineNumber, "GetSliceImgNr");
    const int32_t trig = CP[first].TriggerSlice[cine];
    const int64_t k = FloorMod(int64_t{trig} + imageNo, slices);
    const uint32_t slice = s.UnitCN[k];
    if (!J4NamesRecord(slice)) return LogErr(qv::kBadCameraNumber, "GetSliceImgNr");
    *sliceCn = slice;
    *sliceImageNo = static_cast<int32_t>(FloorDiv(imageNo, slices));
    if (DebOn(0))
        Debprintf("\nGetSliceImgNr, CNvirt:%d, Cine:%d, ImNoVirt:%d TrigSlice:%d slice:%d  result: CNSlice:%d, "
                  "ImNoSlice:%d",
                  static_cast<int>(virtualCn), cine, imageNo, trig, static_cast<int>(k), static_cast<int>(slice),
                  *sliceImageNo);
    return qv::kOk;
}

void VirtualFromSliceParams(uint32_t virtualCn, int32_t cine, const AcquiParams* slices, uint32_t count,
                            AcquiParams* out) {
    if (!out || !slices || count == 0) return;
    const uint32_t s = std::min(count, kJ4MaxSlices);
    AcquiParams result = slices[0];

    const double rate = slices[0].FrameRateExact * s;
    result.FrameRateExact = rate;
    result.FrameRate = std::isfinite(rate) ? SaturateU32(std::llround(std::min(rate, 4.0e18))) : 0;

    // The images every slice holds: an empty slice or two ranges that miss
    // each other leave none.
    int64_t f = slices[0].FirstIm;
    int64_t c = slices[0].RecordedCount;
    for (uint32_t j = 1; j < s; ++j) {
        const int64_t fj = slices[j].FirstIm;
        const int64_t cj = slices[j].RecordedCount;
        const bool overlap = c != 0 && cj != 0 && fj <= f + c - 1 && f <= fj + cj - 1;
        if (overlap) {
            const int64_t end = std::min(f + c - 1, fj + cj - 1);
            f = std::max(f, fj);
            c = end - f + 1;
        } else {
            f = fj;
            c = 0;
        }
    }
    result.FirstIm = SaturateI32(int64_t{s} * f);
    result.RecordedCount = SaturateU32(int64_t{s} * c);
    result.ImCount = result.RecordedCount;
    result.PTFrames = SaturateU32(int64_t{s} * std::max<int64_t>(f + c, 1));

    // The recording triggered on one slice: its trigger time is the system's.
    const uint32_t entry = static_cast<uint32_t>(std::max(cine, 0));
    uint32_t source = 0, linked = 0;
    if (entry < kMaxCines && VirtualLinks(virtualCn, &source, &linked)) {
        const int32_t trig = CP[CP[source].UnitCN[0]].TriggerSlice[entry];
        if (trig >= 0 && static_cast<uint32_t>(trig) < s) result.TrigTime = slices[trig].TrigTime;
    }
    *out = result;
}

ErrCode GetPixelsMultiSlice(uint32_t n, const uint32_t* sliceCn, int32_t* pCine, bool isLive, const IH* ih,
                            int32_t pixFmt, uint32_t options, const ImageRange* ranges, void* const* buffers) {
    if (n == 0) return qv::kOk;
    if (!sliceCn || !pCine || !ih || !ranges || !buffers || n > kJ4MaxSlices) return qv::kNullPointer;
    for (uint32_t i = 0; i < n; ++i)
        if (!J4NamesRecord(sliceCn[i]) || !buffers[i]) return qv::kBadCameraNumber;
    const uint64_t size = ImageTransferSize(ih, pixFmt, uint64_t{1}, 0);
    if (size == 0) return qv::kOk;

    if (CP[sliceCn[0]].CameraKind != kKindSimulated) {
        std::array<plat::Socket, kJ4MaxSlices> sockets{};
        std::array<uint64_t, kJ4MaxSlices> got{};
        for (uint32_t i = 0; i < n; ++i) sockets[i] = AcquireDataSock(sliceCn[i]);
        uint64_t all = size * n;
        if (all / n != size) all = std::numeric_limits<uint64_t>::max();
        const int64_t total = multirecvl(n, sockets.data(), buffers, size, DataTimeOut(sliceCn[0], all), got.data());
        for (uint32_t i = 0; i < n; ++i) ReleaseDataSock(sliceCn[i]);
        if (total >= 0 && static_cast<uint64_t>(total) >= all) return qv::kOk;
        // A slice that fell short has the rest of its images still coming:
        // its connection goes, so that no later request reads them.
        for (uint32_t i = 0; i < n; ++i) {
            if (got[i] >= size) continue;
            if (DebOn(0))
                Debprintf("\nGetPixelsMultiSlice: slice CN %d delivered %llu of %llu bytes",
                          static_cast<int>(sliceCn[i]), static_cast<unsigned long long>(got[i]),
                          static_cast<unsigned long long>(size));
            MarkCameraLost(sliceCn[i], true);
        }
        return qv::kImageTransferTimeout;
    }

    ErrCode status = qv::kOk;
    for (uint32_t i = 0; i < n; ++i) {
        int32_t cine = *pCine;
        IH h = *ih;
        Merge(status, GetSimulatedImage(sliceCn[i], &cine, isLive, &h, options, ranges[i].First, 1, buffers[i], size));
    }
    return status;
}

ErrCode GetMultiSliceImageParallel(uint32_t virtualCn, int32_t* pCine, bool isLive, IH* ih, uint32_t options,
                                   int32_t* pPixFmt, ImageRange* range, void* buffer, uint64_t bufferSize) {
    if (!pCine || !ih || !pPixFmt || !range || !buffer) return qv::kNullPointer;
    uint32_t source = 0, slices = 0;
    if (!VirtualLinks(virtualCn, &source, &slices)) return LogErr(qv::kBadCameraNumber, "GetMultiSliceImageParallel");
    if (!gSendImageRequest) return LogErr(qv::kNotSupported, "GetMultiSliceImageParallel");
    const uint32_t count = range->Cnt;
    if (count == 0) return qv::kBadImageRange;
    if (int64_t{range->First} + count - 1 > std::numeric_limits<int32_t>::max()) return qv::kBadImageRange;
    const uint32_t n = std::min(slices, count);
    const int32_t callerCine = *pCine;
    // The live and preview cines are one image of the first slice: a range
    // of them would send every request to one slice and read its socket
    // twice at once.
    if (callerCine <= 0) {
        if (callerCine < 0) *pCine = 0;
        return LogErr(qv::kBadImageRange, "GetMultiSliceImageParallel");
    }
    const bool flash = callerCine >= FirstFlashCine();
    const IH asked = *ih;

    // Request i holds virtual images first + i, first + i + n, ...: the
    // slice of image first + i, from its slice image on.
    std::array<SliceRequest, kJ4MaxSlices> req{};
    ErrCode status = qv::kOk;
    for (uint32_t i = 0; i < n && status >= 0; ++i) {
        uint32_t cn = kMaxCameras;
        int32_t image = 0;
        status = GetSliceImgNr(virtualCn, callerCine, range->First + static_cast<int32_t>(i), &cn, &image);
        req[i].cn = cn;
        req[i].kind = J4NamesRecord(cn) ? CP[cn].CameraKind : 0;
        req[i].range.First = image;
        req[i].range.Cnt = count / slices + (i < count % slices ? 1 : 0);
        for (uint32_t j = 0; j < i && status >= 0; ++j)
            if (req[j].cn == cn) status = qv::kBadCameraNumber;   // one request per slice ring and socket
    }
    if (status < 0) {
        if (callerCine < 0) *pCine = 0;
        return LogErr(status, "GetMultiSliceImageParallel");
    }

    // Registered in increasing slice number, so that two transfers that
    // share slices never wait for each other crosswise.
    std::array<uint32_t, kJ4MaxSlices> order{};
    for (uint32_t i = 0; i < n; ++i) order[i] = i;
    std::sort(order.begin(), order.begin() + n, [&](uint32_t a, uint32_t b) { return req[a].cn < req[b].cn; });

    const uint64_t started = plat::GetTickCount64();
    for (uint32_t o = 0; o < n && status >= 0; ++o) {
        SliceRequest& q = req[order[o]];
        const bool ring = OnImageRing(q.kind);
        if (ring) {
            const ErrCode reg = flash ? RingBeginFlash(q.cn, true)
                                      : RingBeginRam(q.cn, &q.recvMutex, &q.ownMutex, &q.prevTimeOut, &q.slot, true);
            if (reg != 0) {
                status = reg;
                break;
            }
        }
        q.registered = true;
        q.cine = callerCine;
        q.ih = asked;
        uint32_t ssrc = 0;
        const uint64_t requested = plat::GetTickCount64();
        const ErrCode sent =
            gSendImageRequest(q.cn, &q.cine, &q.ih, options, &q.range, &q.pixFmt, &ssrc, false, 0, q.kind, false, nullptr);
        RingEndRegister(q.cn, flash, q.kind);
        if (DebOn(16))
            Debprintf("\nGetMultiSliceImage: slice=%d request:%d", static_cast<int>(q.cn),
                      static_cast<int>(plat::GetTickCount64() - requested));
        if (sent < 0) {
            status = sent;
            if (ring && RefusalMaySendData(sent)) MarkCameraLost(q.cn, true);
            if (ring && !flash) {
                // The slice's next request waits on this one only a little longer.
                ImgReqQueue& ring = CP[q.cn].ImgReq;
                ring.recvTimeOut[q.slot % kImgReqSlots] =
                    static_cast<uint32_t>(std::min<uint64_t>(uint64_t{q.prevTimeOut} + 1000, 0xFFFFFFFFu));
            }
            break;
        }
        q.sent = true;
        q.imageBytes = ImageTransferSize(&q.ih, q.pixFmt, uint64_t{1}, 0);
    }

    // Each slice's data come after those of its earlier requests.
    for (uint32_t o = 0; o < n; ++o) {
        SliceRequest& q = req[order[o]];
        if (!q.registered || !OnImageRing(q.kind) || flash) continue;
        const ErrCode wait = RingWaitPredecessor(q.cn, q.recvMutex, q.prevTimeOut);
        if (wait == 0) {
            q.waited = true;
        } else {
            // Its data would reach the successor: the data path is given up.
            MarkCameraLost(q.cn, true);
            Merge(status, wait);
            q.received = q.range.Cnt;
        }
    }

    // Every slice must send the first one's images, and all must fit.
    const SliceRequest& lead = req[0];
    uint64_t size = lead.imageBytes;
    if (status >= 0) {
        for (uint32_t i = 1; i < n; ++i) {
            const SliceRequest& q = req[i];
            if (q.imageBytes != size || q.pixFmt != lead.pixFmt || q.ih.biWidth != lead.ih.biWidth ||
                q.ih.biHeight != lead.ih.biHeight || q.ih.biBitCount != lead.ih.biBitCount)
                status = qv::kImageBufferTooSmall;
        }
        const unsigned __int128 need = static_cast<unsigned __int128>(size) * count;
        if (size == 0) status = qv::kImageSizeZero;
        else if (need > bufferSize) status = qv::kImageBufferTooSmall;
    }

    if (status >= 0) {
        auto* out = static_cast<uint8_t*>(buffer);
        const uint32_t rounds = count / n;
        const uint32_t rest = count % n;
        ErrCode pixels = qv::kOk;
        for (uint32_t r = 0; r <= rounds; ++r) {
            const uint32_t inBatch = r < rounds ? n : rest;
            if (inBatch == 0) break;
            std::array<uint32_t, kJ4MaxSlices> cns{};
            std::array<ImageRange, kJ4MaxSlices> ranges{};
            std::array<void*, kJ4MaxSlices> dest{};
            std::array<uint32_t, kJ4MaxSlices> which{};
            uint32_t m = 0;
            for (uint32_t i = 0; i < inBatch; ++i) {
                SliceRequest& q = req[i];
                const uint64_t at = (uint64_t{r} * n + i) * size;
                if (q.received > r) {
                    // A slice lost in an earlier batch: its images stay empty.
                    std::memset(out + at, 0, size);
                    continue;
                }
                cns[m] = q.cn;
                ranges[m] = {q.range.First + static_cast<int32_t>(r), 1};
                dest[m] = out + at;
                which[m] = i;
                ++m;
            }
            const uint64_t batchStart = plat::GetTickCount64();
            const ErrCode got = GetPixelsMultiSlice(m, cns.data(), pCine, isLive, &lead.ih, lead.pixFmt, options,
                                                    ranges.data(), dest.data());
            Merge(pixels, got);
            for (uint32_t k = 0; k < m; ++k) {
                SliceRequest& q = req[which[k]];
                q.received = r + 1;
                // A slice whose connection went has nothing more to give.
                if (got < 0 && Lost(q.cn)) {
                    if (OnImageRing(q.kind)) q.received = q.range.Cnt;
                    std::memset(dest[k], 0, size);
                }
            }
            if (DebOn(16))
                Debprintf(r < rounds ? "\nGetMultiSliceImageParallel: im=%d cnt:%d cine=%d size:%dx%d transfer:%d"
                                     : "\nGetMultiSliceImageParallel, rem: im=%d cnt:%d cine=%d size:%dx%d transfer:%d",
                          static_cast<int>(range->First + static_cast<int64_t>(r) * n), static_cast<int>(inBatch),
                          callerCine, lead.ih.biWidth, lead.ih.biHeight,
                          static_cast<int>(plat::GetTickCount64() - batchStart));
            // What the slices of a failed batch saw goes into the library's log.
            if (got != 0)
                for (uint32_t k = 0; k < m; ++k)
                    if (CP[cns[k]].CameraKind != kKindSimulated) QvfGetTraceDump(cns[k]);
        }
        Merge(status, pixels);
        if (status >= 0 && CP[lead.cn].CameraKind != kKindSimulated)
            for (uint32_t k = 0; k < count; ++k) FlipReceived(lead.ih, lead.pixFmt, out + uint64_t{k} * size);
    }

    // Every request is cleaned up on every path, so that no slice ring keeps
    // a stale slot: the rest of its data dropped, its predecessor's latch
    // closed, its slot removed and its own latch handed on.
    for (uint32_t o = 0; o < n; ++o) {
        SliceRequest& q = req[order[o]];
        if (!q.registered) continue;
        DiscardRest(q);
        if (q.waited) FinalizeGetPixels(q.cn, q.slot, q.recvMutex);
        Merge(status, RingUnregister(q.cn, flash, q.ownMutex, q.kind));
    }

    if (status >= 0) {
        *ih = lead.ih;
        ih->biSizeImage = static_cast<uint32_t>(std::min<uint64_t>(size, 0xFFFFFFFFu));
        *pPixFmt = lead.pixFmt;
        *pCine = lead.cine;
    } else {
        // A refused range writes nothing; a failed one leaves no stale pixels.
        if (status != qv::kImageBufferTooSmall) {
            const unsigned __int128 bytes = static_cast<unsigned __int128>(size) * count;
            std::memset(buffer, 0, static_cast<size_t>(std::min<unsigned __int128>(bytes, bufferSize)));
        }
        if (*pCine < 0) *pCine = 0;
    }
    if (DebOn(16))
        Debprintf("\nGetMultiSliceImageParallel: CN:%d im:%d cnt:%d duration:%d status:%d", static_cast<int>(virtualCn),
                  range->First, static_cast<int>(count), static_cast<int>(plat::GetTickCount64() - started), status);
    return LogErr(status, "GetMultiSliceImageParallel");
}

namespace {
const bool kVirtualParamsHandedOver = (SetVirtualFromSliceParams(VirtualFromSliceParams), true);
}  // namespace
