// Caller attribution: which module a log call came from. The modules are found
// through the dynamic loader and the calling frames through the unwind tables,
// so a client built without frame pointers cannot make the log walk garbage.
#include <execinfo.h>
#include <link.h>

#include <cstring>
#include <mutex>

#include "diag/debug_log.h"
#include "platform/format.h"

namespace {

// Library file names of the modules whose calls count as the SDK's own, in
// the order of ModuleRangeSet::sdk; QvCon is whatever object holds this code.
constexpr const char* kSdkFiles[6] = {"libQvInt.so", "", "libQvFile.so", "libQvSig.so", "libQvSigV.so",
                                      "libQvRange.so"};
constexpr int kQvConSlot = 1;

const char* BaseName(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

ModuleRange RangeOf(const dl_phdr_info* info) {
    uintptr_t lo = UINTPTR_MAX, hi = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD) continue;
        uintptr_t start = info->dlpi_addr + ph.p_vaddr;
        if (start < lo) lo = start;
        if (start + ph.p_memsz > hi) hi = start + ph.p_memsz;
    }
    ModuleRange r;
    if (hi > lo) {
        r.base = lo;
        r.size = hi - lo;
    }
    return r;
}

int CollectRange(dl_phdr_info* info, size_t, void* data) {
    auto* set = static_cast<ModuleRangeSet*>(data);
    ModuleRange r = RangeOf(info);
    const char* name = info->dlpi_name ? info->dlpi_name : "";
    bool first = set->executable.size == 0 && name[0] == 0;
    if (first) set->executable = r;
    if (r.Contains(reinterpret_cast<uintptr_t>(&CollectRange))) set->sdk[kQvConSlot] = r;
    const char* base = BaseName(name);
    for (int i = 0; i < 6; ++i)
        if (kSdkFiles[i][0] && strncmp(base, kSdkFiles[i], strlen(kSdkFiles[i])) == 0) set->sdk[i] = r;
    return 0;
}

// Pads the line with blanks to 75 characters (its leading line breaks count).
size_t PadTo75(char* line, size_t len, size_t cap) {
    while (len < 75 && len + 1 < cap) line[len++] = ' ';
    line[len] = 0;
    return len;
}

size_t Append(char* line, size_t len, size_t cap, const char* format, ...) __attribute__((format(printf, 4, 5)));
size_t Append(char* line, size_t len, size_t cap, const char* format, ...) {
    if (len + 1 >= cap) return len;
    va_list args;
    va_start(args, format);
    plat::FormatV(line + len, cap - len, format, args);
    va_end(args);
    return len + strnlen(line + len, cap - len - 1);
}

}  // namespace

bool ModuleRangeSet::InSdk(uintptr_t a) const {
    for (const ModuleRange& r : sdk)
        if (r.Contains(a)) return true;
    return false;
}

const ModuleRangeSet& ModuleRanges() {
    static ModuleRangeSet ranges;
    static std::once_flag once;
    std::call_once(once, [] { dl_iterate_phdr(CollectRange, &ranges); });
    return ranges;
}

size_t AppendCallerAttribution(char* line, size_t len, size_t cap, const ModuleRangeSet& ranges, void* caller,
                               void* callersCaller) {
    auto c0 = reinterpret_cast<uintptr_t>(caller);
    auto c1 = reinterpret_cast<uintptr_t>(callersCaller);
    bool callerInside = ranges.InSdk(c0);
    bool callersCallerInside = ranges.InSdk(c1);
    if (callerInside && callersCallerInside) return len;
    uintptr_t exeBase = ranges.executable.base;
    len = PadTo75(line, len, cap);
    if (!callerInside) {
        len = Append(line, len, cap, "    ____>App called directly Debprintf from: ");
        return Append(line, len, cap, "@%8p (rel:%8p) [Caller[1]: %8p]", caller,
                      reinterpret_cast<void*>(c0 - exeBase), callersCaller);
    }
    len = Append(line, len, cap, "    ---->App called a QvSDK function from: ");
    return Append(line, len, cap, "@@%8p (rel:%8p) [Caller[0]: %8p]", callersCaller,
                  reinterpret_cast<void*>(c1 - exeBase), caller);
}

void* CallerOfCaller(void* caller) {
    // Frames: this function, the log function, then the caller's frame whose
    // return address is `caller`, then the one above it.
    void* frames[8];
    int n = backtrace(frames, 8);
    for (int i = 1; i + 1 < n; ++i)
        if (frames[i] == caller) return frames[i + 1];
    return nullptr;
}
