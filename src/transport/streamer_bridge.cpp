// Loading the streamer library and looking its functions up.
#include "transport/streamer_bridge.h"

#include <atomic>
#include <mutex>
#include <string>

#include "QvStreamerApi.h"
#include "core/library_state.h"
#include "core/status_codes.h"
#include "diag/debug_log.h"
#include "platform/files.h"
#include "platform/module.h"

namespace {

// The outside capture library whose presence says streamer cameras can be
// attached to this computer; it is looked for, never loaded.
constexpr const char kCaptureHostDll[] = "core_api.dll";
constexpr const char kStreamerDll[] = "QvStreamer.Dll";

// Client threads read the flag without the registration mutex: the handle
// is stored before the flag is raised, so a thread that sees the flag sees
// the handle.
std::atomic<HMODULE> gStreamerModule{nullptr};
std::atomic<uint32_t> gStreamerLoaded{0};
std::mutex gLoadLock;

std::string FolderOfFile(const char* file) {
    const std::string path(file);
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

ErrCode LoadStreamerDll() {
    if (plat::FindLibraryFile(kCaptureHostDll).empty()) return qv::kStreamerHostMissing;
    const std::lock_guard<std::mutex> lock(gLoadLock);
    if (gStreamerLoaded.load(std::memory_order_acquire)) return qv::kOk;
    HMODULE module = nullptr;
    // The copy beside the client program comes first, as the client ships it.
    if (const std::string folder = FolderOfFile(ClientExePath); !folder.empty())
        module = plat::LoadLibrary(plat::JoinPath(folder, kStreamerDll).c_str());
    if (!module) module = plat::LoadLibrary(kStreamerDll);
    if (!module) return qv::kStreamerNotFound;
    gStreamerModule.store(module, std::memory_order_relaxed);
    gStreamerLoaded.store(1, std::memory_order_release);
    return qv::kOk;
}

void* StreamerProc(const char* name) {
    if (!name || !gStreamerLoaded.load(std::memory_order_acquire)) return nullptr;
    return plat::GetProcAddress(gStreamerModule.load(std::memory_order_relaxed), name);
}

bool StreamerLoaded() { return gStreamerLoaded.load(std::memory_order_acquire) != 0; }

ErrCode HaveStreamerCalSettings(uint32_t serial) {
    auto have = reinterpret_cast<QvStreamerHaveCalSettingsFn>(StreamerProc("QvStreamerHaveCalSettings"));
    return have ? have(serial) : qv::kDllFunctionMissing;
}

void ResetStreamerBridgeForTest() {
    const std::lock_guard<std::mutex> lock(gLoadLock);
    gStreamerLoaded.store(0, std::memory_order_release);
    gStreamerModule.store(nullptr, std::memory_order_relaxed);
}
