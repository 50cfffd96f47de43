// Process attach and detach: the shared object's constructor and destructor.
// Attach work stays small and never fails the load.
#include "core/sibling_services.h"
#include "core/status_codes.h"
#include "core/library_options.h"
#include "core/library_state.h"
#include "platform/clock.h"
#include "platform/handle.h"
#include "platform/module.h"
#include "platform/mutex.h"
#include "core/camera_record.h"
#include "transport/firewire_registers.h"

#include <cstring>

namespace {

constexpr uint32_t kDefaultEnumPeriodMs = 3000;
constexpr uint32_t kDefaultFireWireBlockSize = 64;   // bytes per asynchronous FireWire piece

__attribute__((constructor)) void ProcessAttach() {
    DllMainStatus = qv::kOk;
    registerClientCnt = 0;
    PerCameraAcqParams = 0;
    hRegisterClientCntMutex = plat::CreateMutex();
    if (!hRegisterClientCntMutex) DllMainStatus = qv::kMutexNotCreated;
    hResModule = plat::SelfModule();
    NotifyCnt.store(0);
    EnableDllMessages = 0;
    FireWireBlockSize = kDefaultFireWireBlockSize;
    CameraCount = 0;
    SimdLevel = static_cast<uint32_t>(QvfGetSIMDVersion());
    LoadTick = plat::GetTickCount();
    LoadCounter = plat::QueryPerformanceCounter();
    CounterFrequency = plat::QueryPerformanceFrequency();
    std::memset(static_cast<void*>(CP), 0, sizeof CP);
    EnumPeriod.store(kDefaultEnumPeriodMs);
}

__attribute__((destructor)) void ProcessDetach() {
    if (hRegisterClientCntMutex) plat::CloseHandle(hRegisterClientCntMutex);
    hRegisterClientCntMutex = nullptr;
}

}  // namespace
