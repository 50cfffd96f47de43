// Corrected images: the pipeline's correcting path (16-bit left-aligned
// transfer: alignment shift, offsets and gains, 4,000 flaws repaired, no
// colour and no stretch) and its P10 path (unpack, decode, flaw codes) at 4
// and 16 Mpx; the repair of 40,000 flaws; the offset/gain kernels beside the
// scalar formula in 64 bits; colour interpolation on one thread. Each runs
// beside memcpy of the same output bytes ("MemcpyBytes/<bytes>") in the same run,
// and reports output bytes per second.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "QvCon.h"
#include "QvInt.h"
#include "core/block_layout.h"
#include "core/camera_record.h"
#include "imaging/apply_offgain.h"
#include "imaging/calib_maps.h"
#include "imaging/image_pipeline.h"
#include "imaging/packed_formats.h"
#include "imaging/pixel_repair.h"

namespace {

constexpr uint32_t kCn = 3;
constexpr uint32_t kCamVer = 10;   // sends left-aligned 16-bit pixels, does not calibrate itself

IH Header(uint32_t w, uint32_t h, uint16_t bits, uint32_t levels) {
    IH ih{};
    ih.biSize = 48;
    ih.biWidth = static_cast<int32_t>(w);
    ih.biHeight = static_cast<int32_t>(h);
    ih.biPlanes = 1;
    ih.biBitCount = bits;
    ih.biClrImportant = levels;
    ih.biSizeImage = QvfPixarSize(&ih);
    return ih;
}

// A camera record with full-frame maps of w x h and `flaws` bad gains spread
// over the sensor.
struct BenchCamera {
    std::vector<uint16_t> offOrig, gainOrig, gainXfer;
    std::vector<int16_t> offXfer;
    std::vector<uint32_t> flawList = std::vector<uint32_t>(UnpackMaxFlaws);
    HardAdj ha{};

    BenchCamera(uint32_t w, uint32_t h, uint32_t flaws) {
        const uint64_t n = uint64_t{w} * h;
        offOrig.assign(n, 0);
        gainOrig.assign(n, 8192);
        offXfer.assign(n, 0);
        gainXfer.assign(n, 0);
        for (uint64_t i = 0; i < n; ++i) {
            offOrig[i] = static_cast<uint16_t>(i % 11);
            gainOrig[i] = static_cast<uint16_t>(8000 + i % 397);
        }
        for (uint32_t k = 0; k < flaws; ++k) gainOrig[(uint64_t{k} * 7919 * 13 + w * 3) % (n - 4 * w) + 2 * w] = 65535;
        CameraRecord& r = CP[kCn];
        std::memset(&r, 0, sizeof r);
        r.CamVer = kCamVer;
        r.Caps.xmax = w;
        r.Caps.ymax = h;
        r.pPixOffOrig = offOrig.data();
        r.PixOffOrigBytes = offOrig.size() * sizeof offOrig[0];   // the maps are read only as far as these
        r.pPixGainOrig = gainOrig.data();
        r.PixGainOrigBytes = gainOrig.size() * sizeof gainOrig[0];
        r.pPixOffXfer = offXfer.data();
        r.pPixGainXfer = gainXfer.data();
        r.FlawList = flawList.data();
        ha.word[kHaGainUnit] = 65536;
        ha.word[kHaOffsetBits] = 12;
        const float one = 1.0f;
        std::memcpy(&ha.word[kHaQuadrantGains], &one, sizeof one);
        r.pHardAdj = &ha;
        r.pSetup = &DefaultSetup;
        r.CineParams = DefaultCineParams;
        r.CalibCacheKey[1] = 1;
    }
    ~BenchCamera() { std::memset(&CP[kCn], 0, sizeof CP[kCn]); }
};

uint32_t Side(int64_t mpx) { return mpx == 4 ? 2048 : 4096; }

void BM_MemcpyBytes(benchmark::State& state) {
    const size_t bytes = static_cast<size_t>(state.range(0));
    std::vector<uint8_t> a(bytes, 1), b(bytes, 0);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), bytes);
        benchmark::DoNotOptimize(b.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_MemcpyBytes)->Arg(2048 * 2048 * 2)->Arg(4096 * 4096 * 2)->Arg(2048 * 2048)->Arg(2048 * 2048 * 3)
    ->Arg(2048 * 2048 * 6);

// The correcting path: 12-bit pixels in the top bits of 16 (the header's
// 4,096 levels make the effective bits 12, so the alignment shift is by 4;
// the offsets were stored at 12 bits), 4,000 flaws. The first image is checked
// against the formula and the repair, so that the path timed is the one named.
void BM_ProcessImageCorrecting(benchmark::State& state) {
    const uint32_t side = Side(state.range(0));
    BenchCamera cam(side, side, 4000);
    const uint64_t n = uint64_t{side} * side;
    std::vector<uint16_t> sent(n), px(n);
    for (uint64_t i = 0; i < n; ++i) sent[i] = static_cast<uint16_t>(((i * 37) % 4096) << 4);
    const uint32_t options = QV_IMG_16BIT | QV_IMG_NO_STRETCH;
    {
        px = sent;
        IH ih = Header(side, side, 16, 4096);
        ProcessImage(kCn, -1, &ih, options, 16, px.data());
        uint64_t wrong = 0, repaired = 0;
        for (uint64_t i = 0; i < n; ++i) {
            if (cam.gainOrig[i] == 65535) continue;
            const int64_t v = ((int64_t{sent[i]} >> 4) - cam.offOrig[i]) * cam.gainOrig[i] >> 13;
            wrong += px[i] != std::clamp<int64_t>(v, 0, 4095);
        }
        // The flaws lie apart: away from the side columns each is the mean of
        // its eight corrected neighbours.
        for (uint64_t i = 0; i < n; ++i) {
            const uint64_t c = i % side;
            if (cam.gainOrig[i] != 65535 || c == 0 || c == side - 1) continue;
            uint32_t sum = 0;
            for (const int64_t dy : {-1, 0, 1})
                for (const int64_t dx : {-1, 0, 1})
                    if (dy || dx) sum += px[static_cast<uint64_t>(static_cast<int64_t>(i) + dy * side + dx)];
            if (px[i] == sum >> 3)
                ++repaired;
            else
                ++wrong;
        }
        if (wrong != 0 || CP[kCn].FlawCount != 4000) {
            state.SkipWithError("the correcting path did not give the corrected image");
            return;
        }
        state.counters["repaired"] = static_cast<double>(repaired);
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(px.data(), sent.data(), n * 2);
        state.ResumeTiming();
        IH ih = Header(side, side, 16, 4096);
        ProcessImage(kCn, -1, &ih, options, 16, px.data());
        benchmark::DoNotOptimize(px.data());
    }
    state.counters["flaws"] = CP[kCn].FlawCount;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n * 2));
}
BENCHMARK(BM_ProcessImageCorrecting)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

// The P10 path: unpacking, decoding to 14 bits and the flaw codes.
void BM_ProcessImageP10(benchmark::State& state) {
    const uint32_t side = Side(state.range(0));
    BenchCamera cam(side, side, 0);
    const uint64_t n = uint64_t{side} * side;
    std::vector<uint16_t> codes(n);
    for (uint64_t i = 0; i < n; ++i) codes[i] = static_cast<uint16_t>(64 + (i * 37) % 950);
    for (uint32_t k = 0; k < 4000; ++k) codes[(uint64_t{k} * 104729) % n] = 1020;
    std::vector<uint8_t> packed(qv::P10Bytes(n));
    qv::PackP10Stream(codes.data(), packed.data(), n);
    std::vector<uint16_t> px(n);
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(px.data(), packed.data(), packed.size());
        state.ResumeTiming();
        IH ih = Header(side, side, 16, 1024);
        ProcessImage(kCn, -1, &ih, QV_IMG_16BIT, kPixFmtP10, px.data());
        benchmark::DoNotOptimize(px.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n * 2));
}
BENCHMARK(BM_ProcessImageP10)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

// 40,000 flaws on 4 Mpx (16-bit), codes assigned once.
void BM_RepairPix40000(benchmark::State& state) {
    const uint32_t side = 2048;
    const uint64_t n = uint64_t{side} * side;
    std::vector<uint16_t> px(n);
    for (uint64_t i = 0; i < n; ++i) px[i] = static_cast<uint16_t>(i % 4096);
    std::vector<uint32_t> list;
    for (uint32_t k = 0; k < 40000; ++k) list.push_back(static_cast<uint32_t>((uint64_t{k} * 104729 + 3 * side) % n));
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    IH ih = Header(side, side, 16, 4096);
    AssignRepairCodes(&ih, 0, static_cast<uint32_t>(list.size()), list.data());
    for (auto _ : state) {
        QvfRepairPix(&ih, 0, static_cast<uint32_t>(list.size()), list.data(), px.data());
        benchmark::DoNotOptimize(px.data());
    }
    state.counters["ns_per_flaw"] = benchmark::Counter(static_cast<double>(list.size()),
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n * 2));
}
BENCHMARK(BM_RepairPix40000)->Unit(benchmark::kMillisecond);

// The formula in 64 bits, pixel by pixel: what the kernels must equal.
template <typename T>
void Reference(T* p, const int16_t* o, const uint16_t* g, uint64_t n, unsigned shift, int64_t max) {
    for (uint64_t i = 0; i < n; ++i) {
        const int64_t v = ((static_cast<int64_t>(p[i]) - o[i]) * g[i]) >> shift;
        p[i] = static_cast<T>(v < 0 ? 0 : v > max ? max : v);
    }
}

template <typename T>
void BM_OffGain(benchmark::State& state) {
    const uint64_t n = 2048 * 2048;
    const auto kernel = static_cast<qv::OffGainKernel>(state.range(0));
    if (!qv::OffGainKernelRuns(kernel)) {
        state.SkipWithError("kernel not on this processor");
        return;
    }
    std::vector<T> px(n);
    std::vector<int16_t> off(n);
    std::vector<uint16_t> gain(n);
    for (uint64_t i = 0; i < n; ++i) {
        px[i] = static_cast<T>(i * 37);
        off[i] = static_cast<int16_t>(i % 13);
        gain[i] = static_cast<uint16_t>(8150 + i % 97);
    }
    const uint32_t max = sizeof(T) == 1 ? 255 : 4095;
    for (auto _ : state) {
        if (state.range(1))
            Reference(px.data(), off.data(), gain.data(), n, 13, max);
        else if constexpr (sizeof(T) == 1)
            qv::OffGain8(kernel, px.data(), off.data(), gain.data(), n, 13, max);
        else
            qv::OffGain16(kernel, px.data(), off.data(), gain.data(), n, 13, max);
        benchmark::DoNotOptimize(px.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n * sizeof(T)));
}
// Args: kernel (0 scalar, 1 SSE2, 2 AVX2), 1 = the 64-bit reference instead.
BENCHMARK_TEMPLATE(BM_OffGain, uint8_t)->Args({0, 1})->Args({0, 0})->Args({1, 0})->Args({2, 0});
BENCHMARK_TEMPLATE(BM_OffGain, uint16_t)->Args({0, 1})->Args({0, 0})->Args({1, 0})->Args({2, 0});

// The calling thread kept to the processor it runs on while it lives: the
// interpolation's own worker threads, started from it and sized by the
// processors it may use, then add nothing, so the figure is one thread's.
class OneProcessor {
public:
    OneProcessor() {
        kept_ = sched_getaffinity(0, sizeof before_, &before_) == 0;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(std::max(sched_getcpu(), 0), &one);
        if (kept_) sched_setaffinity(0, sizeof one, &one);
    }
    ~OneProcessor() {
        if (kept_) sched_setaffinity(0, sizeof before_, &before_);
    }
    OneProcessor(const OneProcessor&) = delete;
    OneProcessor& operator=(const OneProcessor&) = delete;

private:
    cpu_set_t before_;
    bool kept_ = false;
};

// Colour interpolation of a 4 Mpx Bayer image (8 and 16 bits), one thread.
void BM_InterpolateColor(benchmark::State& state) {
    const OneProcessor one;
    const uint32_t side = 2048;
    const bool wide = state.range(0) == 16;
    const uint64_t n = uint64_t{side} * side, bytes = n * (wide ? 2 : 1);
    std::vector<uint8_t> raw(bytes), px(bytes * 3);
    for (uint64_t i = 0; i < bytes; ++i) raw[i] = static_cast<uint8_t>(i * 29);
    const uint32_t algorithm = static_cast<uint32_t>(state.range(1));
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(px.data(), raw.data(), bytes);
        state.ResumeTiming();
        IH ih = Header(side, side, wide ? 16 : 8, wide ? 4096 : 256);
        QvInterpolateColor(&ih, px.data(), 4, algorithm);
        benchmark::DoNotOptimize(px.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes * 3));
}
BENCHMARK(BM_InterpolateColor)->Args({8, 0})->Args({8, 1})->Args({16, 0})->Unit(benchmark::kMillisecond);

}  // namespace
