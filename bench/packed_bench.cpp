// Packed pixel formats: unpacking and repacking of P10 and P12L images of 1,
// 4 and 16 Mpx, each beside memcpy of the same output bytes in the same run.
// Every benchmark reports its speed in output bytes per second; at the end a
// table gives each one's speed as a fraction of the memcpy row of its size
// and output bytes (1.0 would be memcpy speed).
//
// This file holds the benchmark program's main; other benchmark files add
// only their benchmarks.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "imaging/packed_formats.h"

namespace {

constexpr int64_t kMpx = 1024 * 1024;

// Page-aligned buffers, touched once so the first pass does not pay for faults.
struct Buffer {
    explicit Buffer(size_t bytes) : size(bytes), data(static_cast<uint8_t*>(std::aligned_alloc(4096, (bytes + 4095) / 4096 * 4096))) {
        std::memset(data, 0, size);
    }
    ~Buffer() { std::free(data); }
    size_t size;
    uint8_t* data;
};

void Report(benchmark::State& state, size_t outputBytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(outputBytes));
}

IH Header(int64_t pixels, uint32_t compression) {
    IH ih{};
    ih.biSize = 48;
    // Square images: 1024, 2048 or 4096 pixels a side.
    ih.biWidth = pixels >= 16 * kMpx ? 4096 : pixels >= 4 * kMpx ? 2048 : 1024;
    ih.biHeight = static_cast<int32_t>(pixels / ih.biWidth);
    ih.biPlanes = 1;
    ih.biBitCount = 16;
    ih.biCompression = compression;
    ih.biClrImportant = compression == qv::kCompressionP10 ? 1024 : compression == qv::kCompressionP12L ? 4096 : 65536;
    return ih;
}

// Random codes of the format, packed.
std::vector<uint8_t> PackedImage(int64_t n, bool p10) {
    std::mt19937 rng(1);
    std::vector<uint16_t> px(static_cast<size_t>(n));
    for (auto& v : px) v = static_cast<uint16_t>(rng() % (p10 ? 1016 : 4096));   // no flaw codes
    std::vector<uint8_t> packed(p10 ? qv::P10Bytes(n) : qv::P12LBytes(n));
    if (p10)
        qv::PackP10Stream(px.data(), packed.data(), n);
    else
        qv::PackP12LStream(px.data(), packed.data(), n);
    return packed;
}

std::unique_ptr<UnpackCache> DecodingCache() {
    auto c = std::make_unique<UnpackCache>();
    std::memset(c.get(), 0, sizeof *c);
    c->TableMode = 2;
    c->Bits = 14;
    c->RedGain = c->GreenGain = c->BlueGain = 1.0f;
    return c;
}

void BM_Memcpy(benchmark::State& state) {
    const size_t bytes = static_cast<size_t>(state.range(0) * kMpx * 2);
    Buffer a(bytes), b(bytes);
    for (auto _ : state) {
        std::memcpy(b.data, a.data, bytes);
        benchmark::ClobberMemory();
    }
    Report(state, bytes);
}

// Out of place, rows turned over on the way: packed source to 16-bit image.
template <bool P10>
void BM_UnpackOutOfPlace(benchmark::State& state) {
    const int64_t n = state.range(0) * kMpx;
    const IH ih = Header(n, P10 ? qv::kCompressionP10 : qv::kCompressionP12L);
    const std::vector<uint8_t> packed = PackedImage(n, P10);
    Buffer dst(static_cast<size_t>(n) * 2);
    for (auto _ : state) {
        if constexpr (P10)
            qv::UnpackP10To(&ih, packed.data(), reinterpret_cast<uint16_t*>(dst.data));
        else
            qv::UnpackP12LTo(&ih, packed.data(), reinterpret_cast<uint16_t*>(dst.data), qv::P12LOutput::Levels);
        benchmark::ClobberMemory();
    }
    Report(state, dst.size);
}

// In place as the pipeline does it (packed rows turned over, then widened
// from the end); the packed bytes are put back outside the timing.
template <bool P10>
void BM_UnpackInPlace(benchmark::State& state) {
    const int64_t n = state.range(0) * kMpx;
    const IH ih = Header(n, P10 ? qv::kCompressionP10 : qv::kCompressionP12L);
    const std::vector<uint8_t> packed = PackedImage(n, P10);
    Buffer buf(static_cast<size_t>(n) * 2);
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(buf.data, packed.data(), packed.size());
        state.ResumeTiming();
        if constexpr (P10)
            qv::UnpackP10(&ih, reinterpret_cast<uint16_t*>(buf.data));
        else
            qv::UnpackP12L(&ih, reinterpret_cast<uint16_t*>(buf.data));
        benchmark::ClobberMemory();
    }
    Report(state, buf.size);
}

// QvfUnpackImage of P10 with decoding through the table, as for every image
// of a cine after its first (the flaw search is done once per cine).
void BM_UnpackP10Decoded(benchmark::State& state) {
    const int64_t n = state.range(0) * kMpx;
    const std::vector<uint8_t> packed = PackedImage(n, true);
    Buffer buf(static_cast<size_t>(n) * 2);
    auto cache = DecodingCache();
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(buf.data, packed.data(), packed.size());
        IH ih = Header(n, qv::kCompressionP10);
        state.ResumeTiming();
        QvfUnpackImage(&ih, reinterpret_cast<uint16_t*>(buf.data), cache.get());
        benchmark::ClobberMemory();
    }
    Report(state, buf.size);
}

// QvfRepackImage in place (P10 through the companding table); the 16-bit
// image is put back outside the timing. Output bytes: the packed image.
template <bool P10>
void BM_Repack(benchmark::State& state) {
    const int64_t n = state.range(0) * kMpx;
    std::vector<uint16_t> image(static_cast<size_t>(n));
    std::mt19937 rng(2);
    for (auto& v : image) v = static_cast<uint16_t>(rng());
    Buffer buf(static_cast<size_t>(n) * 2);
    auto cache = DecodingCache();
    const size_t out = P10 ? qv::P10Bytes(n) : qv::P12LBytes(n);
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(buf.data, image.data(), buf.size);
        IH ih = Header(n, qv::kCompressionPlain);
        state.ResumeTiming();
        QvfRepackImage(&ih, buf.data, cache.get(), P10 ? 10 : 12);
        benchmark::ClobberMemory();
    }
    Report(state, out);
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int64_t mpx : {1, 4, 16}) b->Arg(mpx);
    b->Unit(benchmark::kMicrosecond);
}

// memcpy of the packed sizes: the output bytes of repacking.
template <bool P10>
void BM_MemcpyPacked(benchmark::State& state) {
    const int64_t n = state.range(0) * kMpx;
    const size_t bytes = P10 ? qv::P10Bytes(n) : qv::P12LBytes(n);
    Buffer a(bytes), b(bytes);
    for (auto _ : state) {
        std::memcpy(b.data, a.data, bytes);
        benchmark::ClobberMemory();
    }
    Report(state, bytes);
}

// Each benchmark of this file and the memcpy row of its output bytes.
struct Pairing {
    const char* name;
    const char* memcpyName;
};
constexpr Pairing kPairings[] = {
    {"BM_UnpackP10_OutOfPlace", "BM_Memcpy"},  {"BM_UnpackP10_InPlace", "BM_Memcpy"},
    {"BM_UnpackP10_Decoded", "BM_Memcpy"},     {"BM_UnpackP12L_OutOfPlace", "BM_Memcpy"},
    {"BM_UnpackP12L_InPlace", "BM_Memcpy"},    {"BM_RepackP10", "BM_MemcpyPackedP10"},
    {"BM_RepackP12L", "BM_MemcpyPackedP12L"},
};

// The console report, then the table of ratios to memcpy (median of the
// repetitions when there are several).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (r.run_type == Run::RT_Aggregate && !median) continue;
            const std::string name = r.run_name.str();
            if (median || !medianSeen_.count(name)) seconds_[name] = r.GetAdjustedRealTime();
            if (median) medianSeen_.insert(name);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nSpeed as a fraction of memcpy of the same output bytes:\n");
        for (const Pairing& p : kPairings)
            for (int mpx : {1, 4, 16}) {
                const std::string arg = "/" + std::to_string(mpx);
                const auto it = seconds_.find(p.name + arg), ref = seconds_.find(p.memcpyName + arg);
                if (it == seconds_.end() || ref == seconds_.end() || it->second <= 0) continue;
                std::printf("  %-28s %2d Mpx  %.2f\n", p.name, mpx, ref->second / it->second);
            }
    }

private:
    std::map<std::string, double> seconds_;
    std::set<std::string> medianSeen_;
};

}  // namespace

BENCHMARK(BM_Memcpy)->Apply(Sizes);
BENCHMARK(BM_UnpackOutOfPlace<true>)->Name("BM_UnpackP10_OutOfPlace")->Apply(Sizes);
BENCHMARK(BM_UnpackInPlace<true>)->Name("BM_UnpackP10_InPlace")->Apply(Sizes);
BENCHMARK(BM_UnpackP10Decoded)->Name("BM_UnpackP10_Decoded")->Apply(Sizes);
BENCHMARK(BM_UnpackOutOfPlace<false>)->Name("BM_UnpackP12L_OutOfPlace")->Apply(Sizes);
BENCHMARK(BM_UnpackInPlace<false>)->Name("BM_UnpackP12L_InPlace")->Apply(Sizes);
BENCHMARK(BM_MemcpyPacked<true>)->Name("BM_MemcpyPackedP10")->Apply(Sizes);
BENCHMARK(BM_MemcpyPacked<false>)->Name("BM_MemcpyPackedP12L")->Apply(Sizes);
BENCHMARK(BM_Repack<true>)->Name("BM_RepackP10")->Apply(Sizes);
BENCHMARK(BM_Repack<false>)->Name("BM_RepackP12L")->Apply(Sizes);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
