// Run-time libraries: "Name.dll" is libName.so, looked up beside libQvCon.so,
// then in each folder of QVCON_PLUGIN_PATH, then on the loader's own path.
#include "platform/module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/handle.h"

namespace plat {
namespace {

constexpr uint32_t kErrorModNotFound = 126;
constexpr uint32_t kErrorProcNotFound = 127;
constexpr int kOpenFlags = RTLD_NOW | RTLD_LOCAL;

bool EndsWithNoCase(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    return s.size() >= n && strncasecmp(s.c_str() + s.size() - n, tail, n) == 0;
}

// The file libQvCon.so was loaded from (the executable when the library is
// linked into a program, as in the tests).
std::string SelfFile() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&SelfModule), &info) == 0 || !info.dli_fname) return {};
    return info.dli_fname;
}

std::string FolderOf(const std::string& file) {
    const size_t slash = file.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : file.substr(0, slash);
}

void* TryOpen(const std::string& path) {
    if (access(path.c_str(), F_OK) != 0) return nullptr;
    return dlopen(path.c_str(), kOpenFlags);
}

// The folders a plain library name is looked for in, in order: beside
// libQvCon.so, then each folder of QVCON_PLUGIN_PATH.
std::vector<std::string> SearchFolders() {
    std::vector<std::string> folders;
    if (std::string self = FolderOf(SelfFile()); !self.empty()) folders.push_back(self);
    if (const char* path = std::getenv("QVCON_PLUGIN_PATH"); path && *path) {
        const std::string list(path);
        size_t start = 0;
        while (start <= list.size()) {
            const size_t colon = list.find(':', start);
            const size_t end = colon == std::string::npos ? list.size() : colon;
            if (end > start) folders.push_back(list.substr(start, end - start));
            if (colon == std::string::npos) break;
            start = colon + 1;
        }
    }
    return folders;
}

std::string InFolder(const std::string& folder, const std::string& file) {
    return folder.back() == '/' ? folder + file : folder + "/" + file;
}

}  // namespace

std::string SharedObjectName(const char* dllName) {
    if (!dllName) return {};
    std::string name(dllName);
    for (char& c : name)
        if (c == '\\') c = '/';
    const size_t slash = name.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    if (base.empty()) return name;
    if (EndsWithNoCase(base, ".dll")) base.resize(base.size() - 4);
    if (base.size() > 3 && base.compare(0, 3, "lib") == 0 && EndsWithNoCase(base, ".so")) return folder + base;
    return folder + "lib" + base + ".so";
}

HMODULE LoadLibrary(const char* dllName) {
    const std::string file = SharedObjectName(dllName);
    if (file.empty()) {
        SetLastError(kErrorModNotFound);
        return nullptr;
    }
    void* module = nullptr;
    if (file[0] == '/') {
        module = dlopen(file.c_str(), kOpenFlags);
    } else {
        for (const std::string& folder : SearchFolders()) {
            module = TryOpen(InFolder(folder, file));
            if (module) break;
        }
        // The loader's own search only knows plain names.
        if (!module && file.find('/') == std::string::npos) module = dlopen(file.c_str(), kOpenFlags);
    }
    if (!module) SetLastError(kErrorModNotFound);
    return module;
}

void* GetProcAddress(HMODULE module, const char* name) {
    if (!module || !name) {
        SetLastError(kErrorProcNotFound);
        return nullptr;
    }
    void* p = dlsym(module, name);
    if (!p) SetLastError(kErrorProcNotFound);
    return p;
}

std::string FindLibraryFile(const char* dllName) {
    const std::string file = SharedObjectName(dllName);
    if (file.empty() || file.find('/') != std::string::npos) return {};
    for (const std::string& folder : SearchFolders()) {
        const std::string path = InFolder(folder, file);
        if (access(path.c_str(), F_OK) == 0) return path;
    }
    return {};
}

bool FreeLibrary(HMODULE module) { return module && dlclose(module) == 0; }

HMODULE SelfModule() {
    static HMODULE self = [] {
        const std::string file = SelfFile();
        void* h = file.empty() ? nullptr : dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
        return h ? h : dlopen(nullptr, RTLD_NOW);
    }();
    return self;
}

}  // namespace plat
