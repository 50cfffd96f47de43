/*
 * Finds loaded modules by walking the dynamic linker's list, and reads memory totals from sysinfo.
 * A lookup fills a Search on its stack with one criterion and passes it to dl_iterate_phdr, which
 * calls Visit for one module after another until Visit returns 1. ModuleOfHandle first turns the
 * handle into a link map, then uses the same searches. The version record comes from a replaceable
 * provider, shared between threads under gProviderMu.
 */
#include "platform/system_info.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace plat {

namespace {

// Visit tests executable first, then fileName, and uses address only when neither is set.
struct Search {
    const char* fileName;     // match by the file's base name, or
    uintptr_t address;        // by an address inside the module, or
    bool executable = false;  // the program itself (listed first, without a name)
    std::optional<LoadedModule> found;
};

int Visit(dl_phdr_info* info, size_t, void* data) {
    auto* s = static_cast<Search*>(data);
    uintptr_t lo = UINTPTR_MAX, hi = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD) continue;
        // p_vaddr is relative to where the module was loaded, so dlpi_addr is added. Segments at
        // 0x1000 to 0x3000 and 0x4000 to 0x4500 give base 0x1000 and size 0x3500, the gap
        // included.
        const uintptr_t start = info->dlpi_addr + ph.p_vaddr;
        lo = std::min(lo, start);
        hi = std::max(hi, static_cast<uintptr_t>(start + ph.p_memsz));
    }
    // True when the module has no loadable segment; returning 0 moves on to the next one.
    if (lo >= hi) return 0;
    const char* path = info->dlpi_name ? info->dlpi_name : "";
    bool match = false;
    if (s->executable) {
        match = true;
    } else if (s->fileName) {
        const char* slash = std::strrchr(path, '/');
        // "libQvInt.so" also names "libQvInt.so.13", as the loader maps it.
        const char* base = slash ? slash + 1 : path;
        const size_t n = std::strlen(s->fileName);
        // The character after the prefix must end the name or be a dot, so "libQvInt.so" does not
        // match "libQvInt.sox". A module without a path never matches by name.
        match = *path && std::strncmp(base, s->fileName, n) == 0 && (base[n] == '\0' || base[n] == '.');
    } else {
        match = s->address >= lo && s->address < hi;
    }
    if (!match) return 0;
    LoadedModule m;
    m.path = path;
    if (m.path.empty()) {   // the executable itself
        char exe[4096];
        // readlink does not terminate the text, so the path is built from the returned length.
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n > 0) m.path.assign(exe, static_cast<size_t>(n));
    }
    m.base = lo;
    m.size = hi - lo;
    s->found = m;
    return 1;
}

std::mutex gProviderMu;
std::function<std::optional<OsVersionRecord>()> gProvider;

}  // namespace

std::optional<LoadedModule> FindLoadedModule(const char* fileName) {
    if (!fileName) return std::nullopt;
    Search s{fileName, 0, false, std::nullopt};
    dl_iterate_phdr(Visit, &s);
    return s.found;
}

std::optional<LoadedModule> ModuleHolding(const void* address) {
    Search s{nullptr, reinterpret_cast<uintptr_t>(address), false, std::nullopt};
    dl_iterate_phdr(Visit, &s);
    return s.found;
}

std::optional<LoadedModule> ExecutableModule() {
    Search s{nullptr, 0, true, std::nullopt};
    dl_iterate_phdr(Visit, &s);
    return s.found;
}

std::optional<LoadedModule> ModuleOfHandle(void* handle) {
    if (!handle) return std::nullopt;
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map) return std::nullopt;
    // The program's own map has no name; a library's is its file.
    if (!map->l_name || !*map->l_name) return ExecutableModule();
    const char* slash = std::strrchr(map->l_name, '/');
    std::optional<LoadedModule> m = FindLoadedModule(slash ? slash + 1 : map->l_name);
    return m;
}

MemoryStatus GetMemoryStatus() {
    MemoryStatus m;
    struct sysinfo si {};
    // On failure the fields keep their zero defaults.
    if (sysinfo(&si) != 0) return m;
    const uint64_t unit = si.mem_unit ? si.mem_unit : 1;
    // The counts are in units of mem_unit bytes and are widened before multiplying, so the product
    // does not overflow where unsigned long has 32 bits.
    m.totalPhysical = static_cast<uint64_t>(si.totalram) * unit;
    m.totalVirtual = (static_cast<uint64_t>(si.totalram) + si.totalswap) * unit;
    m.availableVirtual = (static_cast<uint64_t>(si.freeram) + si.freeswap + si.bufferram) * unit;
    return m;
}

std::optional<OsVersionRecord> GetOsVersionRecord() {
    std::lock_guard lock(gProviderMu);
    // The provider runs with the mutex held, so it must not call this function or
    // SetOsVersionProviderForTest itself: the mutex is not recursive.
    if (gProvider) return gProvider();
    return std::nullopt;
}

void SetOsVersionProviderForTest(std::function<std::optional<OsVersionRecord>()> provider) {
    std::lock_guard lock(gProviderMu);
    gProvider = std::move(provider);
}

}  // namespace plat
