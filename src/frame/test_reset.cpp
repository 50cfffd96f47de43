// The reset between tests. What a module keeps to itself it resets through a
// function of its own; the words a header shares are copied once before the
// first test and written back after each one, so that their load-time values
// are stated in one place only, where they are defined.
#include "frame/test_reset.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "camera/camera_identity.h"
#include "camera/discovery.h"
#include "camera/simulated_images.h"
#include "core/caller_version.h"
#include "core/camera_record.h"
#include "core/library_options.h"
#include "core/library_state.h"
#include "core/pool_lock.h"
#include "core/progress.h"
#include "core/status_messages.h"
#include "core/sync_objects.h"
#include "diag/debug_log.h"
#include "diag/log_format.h"
#include "diag/log_open.h"
#include "diag/log_sink.h"
#include "diag/not_built.h"
#include "frame/pool_update_thread.h"
#include "frame/startup_trace.h"
#include "imaging/unpack_cache.h"
#include "params/aux_ports.h"
#include "params/selectors.h"
#include "platform/dialog.h"
#include "platform/handle.h"
#include "platform/registry.h"
#include "platform/window.h"
#include "pool/camera_pool.h"
#include "pool/simulated_cameras.h"
#include "qvcon/frame.h"
#include "transport/cmd_timeouts.h"
#include "transport/firewire_packets.h"
#include "transport/firewire_registers.h"
#include "transport/tengig.h"

namespace {

// Words of the library as they were when the copy was taken.
class LoadCopy {
public:
    template <typename T>
    void Keep(T& word) {
        static_assert(std::is_trivially_copyable_v<T>, "a word kept by its bytes");
        const auto* bytes = reinterpret_cast<const unsigned char*>(&word);
        plain_.push_back(Plain{&word, std::vector<unsigned char>(bytes, bytes + sizeof(T))});
    }
    template <typename T>
    void Keep(std::atomic<T>& word) {
        const T value = word.load();
        atomics_.push_back([&word, value] { word.store(value); });
    }
    // Plain words that other threads read through std::atomic_ref (a
    // forgotten pool-update thread may still log on its way out) are written
    // back the same way.
    void Keep(uint32_t& word) { KeepWords(&word, 1); }
    template <size_t N>
    void Keep(uint32_t (&words)[N]) {
        KeepWords(words, N);
    }
    void Restore() const {
        for (const Plain& p : plain_) std::memcpy(p.where, p.bytes.data(), p.bytes.size());
        for (const auto& restore : atomics_) restore();
    }

private:
    void KeepWords(uint32_t* words, size_t n) {
        std::vector<uint32_t> values(words, words + n);
        atomics_.push_back([words, values] {
            for (size_t i = 0; i < values.size(); ++i) std::atomic_ref<uint32_t>(words[i]).store(values[i]);
        });
    }
    struct Plain {
        void* where;
        std::vector<unsigned char> bytes;
    };
    std::vector<Plain> plain_;
    std::vector<std::function<void()>> atomics_;
};

// Every word that a header shares and something may change after load. Left
// out on purpose: the attach outcome and the registration mutex (made once
// for the process), the instant of load, and the hooks that the upper layers
// install at load.
std::unique_ptr<LoadCopy> TakeCopy() {
    auto c = std::make_unique<LoadCopy>();
    // core/camera_record: the records, their count and the default blocks.
    c->Keep(CP);
    c->Keep(CameraCount);
    c->Keep(PoolValid);
    c->Keep(DefaultSetup);
    c->Keep(DefaultHardAdj);
    c->Keep(DefaultCineParams);
    c->Keep(DefaultCameraOptions);
    c->Keep(TimeZoneDiff);
    c->Keep(hSimMutex);
    // core/library_state
    c->Keep(registerClientCnt);
    c->Keep(EnableDllMessages);
    c->Keep(DebugOption);
    c->Keep(ShowErrorBoxes);
    c->Keep(PackedFormatsAllowed);
    c->Keep(hResModule);
    c->Keep(hOwnerWnd);
    c->Keep(hLVWnd);
    c->Keep(RepositoryPath);
    c->Keep(RepositoryPathCopy);
    c->Keep(PreviewBmpPath);
    c->Keep(ClientExePath);
    c->Keep(ClientExeName);
    c->Keep(IsMakerApp);
    c->Keep(hQv1394Dll);
    c->Keep(Qv1394Loaded);
    c->Keep(EnumThreadID);
    c->Keep(EnumStopFlag);
    c->Keep(EnumPeriod);
    c->Keep(bNewEnum);
    c->Keep(NotifyCnt);
    c->Keep(UpdatePoolCnt);
    c->Keep(SimdLevel);
    c->Keep(DebugValue);
    c->Keep(LibraryStarted);
    // core: the caller's version, options, progress and the last camera error.
    c->Keep(CallerVersion);
    c->Keep(PerCameraAcqParams);
    c->Keep(NoOfflineStamp);
    c->Keep(ProgressTable);
    c->Keep(ContinueFlag);
    c->Keep(LastCamErrText);
    // diag: the log masks.
    c->Keep(DebugMask);
    c->Keep(ModuleMasks);
    // camera, params: what simulated cameras show.
    c->Keep(SimImage);
    c->Keep(SimFrameCounter);
    c->Keep(SimShared);
    // pool: serials made up for cameras, the FireWire device list.
    c->Keep(NextVirtualSerial);
    c->Keep(NextPlaceholderSerial);
    c->Keep(FireWireDeviceList);
    // transport
    c->Keep(FireWireBlockSize);
    c->Keep(HostDriverKind);
    c->Keep(HostDriverIdentified);
    c->Keep(Qv10gPresent);
    c->Keep(HavePacketDll);
    return c;
}

std::unique_ptr<LoadCopy>& Copy() {
    static std::unique_ptr<LoadCopy> copy;
    return copy;
}

// A test that stayed registered is shut down the library's own way, which
// frees what its start-up and its cameras took.
void UnregisterEveryClient() {
    while (registerClientCnt > 0) {
        const uint32_t before = registerClientCnt;
        QvUnregisterClient(nullptr);
        if (registerClientCnt >= before) break;   // the registration mutex was not to be had
    }
    if (hLVWnd) plat::DestroyWindow(hLVWnd);
}

// What the modules keep to themselves.
void ResetModules() {
    // diag
    ResetLogForTest();
    ClearLogThreads();
    ResetLogOpenForTest();
    ForgetNotBuiltLinesForTest();
    // platform
    plat::SetDialogScript({});
    for (int key = 0; key < 256; ++key) plat::SetKeyPressed(key, false);
    plat::CloseRegistryForTest();
    plat::SetLastError(0);
    // core, transport, params, imaging
    SetPoolLockWaitForTest(0);
    SetHeaderVersionExecutableForTest("");
    ResetTimeOutCoefficientsForTest();
    SetFwBackend(nullptr);
    ResetSensorModeClock();
    for (uint32_t cn = 0; cn < kMaxCameras; ++cn) ClearSimAuxPulses(cn);
    qv::ClearUnpackCachesForTest();
    // camera, pool
    ResetDiscoveryForTest();
    SetPingProgramForTest(nullptr);
    ResetParamsChangedForTest();
    ResetSimulatedDialogForTest();
    // frame
    StartupTraceEnable(false);
    ClearStartupTrace();
    ClearInjectedStepCodes();
}

}  // namespace

void RememberLoadStateForTests() {
    if (!Copy()) Copy() = TakeCopy();
}

void ResetLibraryForTests() {
    if (!Copy()) {
        Copy() = TakeCopy();
        return;
    }
    // Nothing may run beside the reset: the pool-update thread stops first
    // (one that does not answer in time is forgotten and ends by itself
    // without another pass), then shut-down runs, then no pass may start.
    StopEnumThread(kEnumStopWaitMs);
    SetEnumHooksForTest(nullptr, nullptr);
    SetEnumStopWaitForTest(0);
    UnregisterEveryClient();
    DrainEnumPasses(kEnumPassDrainMs);

    // What start-up made and shut-down may have left behind when a test
    // changed the records under it. Records are zeroed, not freed: tests put
    // blocks of their own into them.
    CloseSyncObj();
    FreeSimFrameCache();

    ResetModules();
    Copy()->Restore();
}
