// Interval timing and what the processor offers: its vector extensions (from
// cpuid) and its topology (cpuid and the kernel's CPU topology files).
#include <ctime>
#include <cstdio>
#include <set>
#include <string>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
// Guards the cpuid code; on other processors QvfGetSIMDVersion answers 0 and QvCPUInfo relies on
// the kernel's figures alone.
#define QVINT_X86 1
#endif

#include "QvInt.h"
#include "call_recorder.h"

namespace {

// The monotonic clock keeps intervals right when the wall clock is set.
uint64_t MonotonicNs() {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

// Reads one integer from a small kernel file; -1 when absent.
long ReadNumber(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return -1;
    long v = -1;
    if (std::fscanf(f, "%ld", &v) != 1) v = -1;
    std::fclose(f);
    return v;
}

struct Topology {
    long logical = 0;           // online logical processors
    long packages = -1;         // distinct physical packages, -1 unknown
    long threadsPerCore = -1;   // logical processors sharing core 0, -1 unknown
};

Topology ReadTopology() {
    Topology t;
    t.logical = sysconf(_SC_NPROCESSORS_ONLN);
    std::set<long> packages;
    // Keyed by package and core, since core ids may repeat from one package to the next.
    std::set<std::pair<long, long>> cores;
    long seen = 0;
    // Processor numbers can have gaps, so the scan goes on until it has found as many as are
    // online, or reaches 4096.
    for (long cpu = 0; cpu < 4096 && seen < t.logical; ++cpu) {
        const std::string base = "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/";
        const long pkg = ReadNumber(base + "physical_package_id");
        const long core = ReadNumber(base + "core_id");
        if (pkg < 0 || core < 0) continue;
        ++seen;
        packages.insert(pkg);
        cores.insert({pkg, core});
    }
    if (seen > 0) {
        t.packages = static_cast<long>(packages.size());
        // An average in whole numbers: 8 processors on 4 cores give 2, 12 on 8 give 1. The set
        // holds an entry whenever seen > 0, so the divisor is not zero.
        t.threadsPerCore = seen / static_cast<long>(cores.size());
    }
    return t;
}

// 255 means unknown as well as 255 or more.
uint8_t Count(long v) { return (v < 0 || v >= 255) ? 255 : static_cast<uint8_t>(v); }

}  // namespace

extern "C" {

void QvfIntervalStart(QvIntervalTimer* timer) {
    if (timer) timer->start = MonotonicNs();
}

// Whole microseconds since QvfIntervalStart, rounded down; 0 for a null timer.
uint64_t QvfIntervalEnd(QvIntervalTimer* timer, uint32_t reserved) {
    if (!timer) return 0;
    return (MonotonicNs() - timer->start) / 1000u;
}

uint32_t QvfGetSIMDVersion(void) {
    // The lambda fits a function without a header to the hook. When reporting, the hook's
    // destructor calls this function again; that nested call gets state 1 and so does not query
    // further.
    qvint::QueryHook<uint32_t> hook("QvfGetSIMDVersion", [](const void*) { return QvfGetSIMDVersion(); }, nullptr);
#ifdef QVINT_X86
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return 0;
    bool avxUsable = false;
    // OSXSAVE must be tested first: xgetbv is an invalid instruction where the OS has not enabled
    // it.
    if ((c & bit_OSXSAVE) && (c & bit_AVX)) {
        unsigned lo, hi;
        __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        avxUsable = (lo & 6u) == 6u;   // the OS saves the XMM and YMM state
    }
    // Highest level first, as the first match wins; without saved YMM state an AVX processor falls
    // through to the SSE levels.
    if (avxUsable && (c & bit_F16C)) return 10;
    if (avxUsable) return 9;
    if (c & bit_SSE4_2) return 8;
    if (c & bit_SSE4_1) return 7;
    if (c & bit_SSSE3) return 6;
    if (c & bit_SSE3) return 5;
    if (d & bit_SSE2) return 4;
    if (d & bit_SSE) return 3;
    if (d & bit_MMX) return 2;
#endif
    return 0;
}

void QvCPUInfo(uint8_t* hyperThreading, uint8_t* logicalPerPhysical, uint8_t* physical, uint8_t* logical) {
    const Topology t = ReadTopology();
    // Stays 4 if cpuid gives no answer, or if the processor is capable but its threads per core
    // are unknown.
    uint8_t ht = 4;
    long perPackage = -1;
#ifdef QVINT_X86
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d)) {
        const bool capable = (d & (1u << 28)) != 0;
        perPackage = capable ? static_cast<long>((b >> 16) & 0xFF) : 1;
        if (!capable)
            ht = 0;
        else if (t.threadsPerCore > 1)
            ht = 1;
        else if (t.threadsPerCore == 1)
            ht = 3;
    }
#endif
    // The kernel's count replaces cpuid's when known: 16 online processors in 2 packages give 8.
    if (t.packages > 0 && t.logical > 0) perPackage = t.logical / t.packages;
    if (hyperThreading) *hyperThreading = ht;
    if (logicalPerPhysical) *logicalPerPhysical = Count(perPackage);
    if (physical) *physical = Count(t.packages);
    if (logical) *logical = Count(t.logical > 0 ? t.logical : -1);
}

}  // extern "C"
