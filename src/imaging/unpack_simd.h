// Which vector instructions the unpackers use: AVX2, else SSSE3, else plain
// 64-bit code, as the processor allows. Tests and benchmarks may lower the
// level to exercise every kernel on one machine.
#pragma once

#include <atomic>

namespace qv {

enum class VectorLevel { Scalar = 0, Ssse3 = 1, Avx2 = 2 };

// The best level this processor supports.
inline VectorLevel ProcessorVectorLevel() {
#if defined(__x86_64__) || defined(__i386__)
    static const VectorLevel level = [] {
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx2")) return VectorLevel::Avx2;
        if (__builtin_cpu_supports("ssse3")) return VectorLevel::Ssse3;
        return VectorLevel::Scalar;
    }();
    return level;
#else
    return VectorLevel::Scalar;
#endif
}

inline std::atomic<int>& UnpackVectorLimit() {
    static std::atomic<int> limit{static_cast<int>(VectorLevel::Avx2)};
    return limit;
}

// Caps the level used from now on (never above the processor's).
inline void LimitUnpackVectorLevel(VectorLevel max) { UnpackVectorLimit().store(static_cast<int>(max)); }

inline VectorLevel UnpackVectorLevel() {
    const int cpu = static_cast<int>(ProcessorVectorLevel());
    const int limit = UnpackVectorLimit().load(std::memory_order_relaxed);
    return static_cast<VectorLevel>(cpu < limit ? cpu : limit);
}

}  // namespace qv
