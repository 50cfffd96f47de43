// Device paths served by the run-time libraries of their drivers.
#include "platform/device.h"

#include <strings.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/handle.h"
#include "platform/module.h"
#include "platform/semaphore.h"

namespace plat {
namespace {

using OpenFn = int32_t (*)(const char* path, void** session);
using ControlFn = int32_t (*)(void* session, uint32_t code, const void* in, uint32_t inBytes, void* out,
                              uint32_t outBytes, uint32_t* returned, const QvDevCompletion* done);
using SessionFn = void (*)(void* session);

struct Provider {
    const char* prefix;
    const char* library;
};
// Which driver library serves which device paths.
constexpr Provider kProviders[] = {
    {"\\\\.\\Qv10g", "Qv10g.dll"},
    {"\\\\.\\Qv1394", "Qv1394.dll"},
};

// A pending request: the caller's record and its completion block, which the
// provider may read until it completes.
struct Pending {
    Device* device;
    DeviceRequest* request;
    QvDevCompletion done;
};

// Requests in flight, by id, for all devices: a completion finds its request
// here or is dropped, so a late or repeated completion never reaches a
// request its caller has given back.
struct RequestTable {
    std::mutex lock;
    std::condition_variable changed;
    std::unordered_map<uint64_t, Pending*> pending;
    uint64_t nextId = 1;
};

RequestTable& Requests() {
    static RequestTable* table = new RequestTable;   // completions may come while the process exits
    return *table;
}

}  // namespace

struct Device {
    HMODULE module = nullptr;
    void* session = nullptr;
    ControlFn control = nullptr;
    SessionFn cancel = nullptr;
    SessionFn close = nullptr;
    uint32_t inFlight = 0;   // under the request table's lock
};

namespace {

// Marks a request done (table lock held) and wakes its waiters.
void FinishLocked(RequestTable& t, Pending* p, uint32_t error, uint32_t bytes) {
    p->request->error = error;
    p->request->bytes = bytes;
    p->request->done = true;
    if (p->request->event) SetEvent(p->request->event);
    p->device->inFlight--;
    t.pending.erase(p->request->id);
    delete p;
    t.changed.notify_all();
}

extern "C" void CompleteRequest(void*, uint64_t token, int32_t error, uint32_t bytes) {
    RequestTable& t = Requests();
    std::lock_guard guard(t.lock);
    auto it = t.pending.find(token);
    if (it == t.pending.end()) return;
    FinishLocked(t, it->second, static_cast<uint32_t>(error), bytes);
}

const Provider* ProviderOf(const char* path) {
    for (const Provider& p : kProviders)
        if (strncasecmp(path, p.prefix, std::strlen(p.prefix)) == 0) return &p;
    return nullptr;
}

}  // namespace

HDEVICE OpenDevice(const char* path) {
    const Provider* provider = path ? ProviderOf(path) : nullptr;
    if (!provider) {
        SetLastError(kDevErrorFileNotFound);
        return nullptr;
    }
    HMODULE module = LoadLibrary(provider->library);
    if (!module) {
        SetLastError(kDevErrorFileNotFound);
        return nullptr;
    }
    auto open = reinterpret_cast<OpenFn>(GetProcAddress(module, "QvDevOpen"));
    auto control = reinterpret_cast<ControlFn>(GetProcAddress(module, "QvDevControl"));
    auto cancel = reinterpret_cast<SessionFn>(GetProcAddress(module, "QvDevCancel"));
    auto close = reinterpret_cast<SessionFn>(GetProcAddress(module, "QvDevClose"));
    if (!open || !control || !cancel || !close) {
        FreeLibrary(module);
        SetLastError(kDevErrorProcNotFound);
        return nullptr;
    }
    void* session = nullptr;
    const int32_t rc = open(path, &session);
    if (rc != 0) {
        FreeLibrary(module);
        SetLastError(static_cast<uint32_t>(rc));
        return nullptr;
    }
    auto* device = new Device;
    device->module = module;
    device->session = session;
    device->control = control;
    device->cancel = cancel;
    device->close = close;
    return device;
}

bool DeviceControl(HDEVICE device, uint32_t code, const void* in, uint32_t inBytes, void* out, uint32_t outBytes,
                   uint32_t* returned, DeviceRequest* request) {
    if (!device) {
        SetLastError(kDevErrorInvalidHandle);
        return false;
    }
    if (!request) {
        SetLastError(kDevErrorInvalidParameter);
        return false;
    }
    RequestTable& t = Requests();
    auto* p = new Pending{device, request, {CompleteRequest, nullptr, 0}};
    {
        std::lock_guard guard(t.lock);
        request->id = t.nextId++;
        request->error = 0;
        request->bytes = 0;
        request->done = false;
        if (request->event) ResetEvent(request->event);
        p->done.token = request->id;
        t.pending[request->id] = p;
        device->inFlight++;
    }
    uint32_t now = 0;
    const int32_t rc = device->control(device->session, code, in, inBytes, out, outBytes, &now, &p->done);
    if (rc == static_cast<int32_t>(kDevErrorIoPending)) {
        SetLastError(kDevErrorIoPending);
        return false;
    }
    // Done or failed at once: the provider keeps nothing of the request.
    {
        std::lock_guard guard(t.lock);
        auto it = t.pending.find(request->id);
        if (it != t.pending.end()) FinishLocked(t, it->second, static_cast<uint32_t>(rc), now);
    }
    if (rc != 0) {
        SetLastError(static_cast<uint32_t>(rc));
        return false;
    }
    if (returned) *returned = request->bytes;
    return true;
}

bool GetDeviceResult(HDEVICE device, DeviceRequest* request, uint32_t* bytes, uint32_t timeoutMs) {
    if (!device || !request) {
        SetLastError(!device ? kDevErrorInvalidHandle : kDevErrorInvalidParameter);
        return false;
    }
    RequestTable& t = Requests();
    std::unique_lock guard(t.lock);
    auto ready = [&] { return request->done; };
    if (timeoutMs == kInfinite)
        t.changed.wait(guard, ready);
    else if (!t.changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), ready)) {
        SetLastError(kDevErrorIoIncomplete);
        return false;
    }
    if (bytes) *bytes = request->bytes;
    if (request->error != 0) {
        SetLastError(request->error);
        return false;
    }
    return true;
}

bool CancelDevice(HDEVICE device) {
    if (!device) {
        SetLastError(kDevErrorInvalidHandle);
        return false;
    }
    device->cancel(device->session);
    return true;
}

bool CloseDevice(HDEVICE device) {
    if (!device) return true;
    RequestTable& t = Requests();
    bool anyPending;
    {
        std::lock_guard guard(t.lock);
        anyPending = device->inFlight != 0;
    }
    if (anyPending) {
        device->cancel(device->session);
        std::unique_lock guard(t.lock);
        t.changed.wait_for(guard, std::chrono::milliseconds(kDeviceCloseWaitMs),
                           [&] { return device->inFlight == 0; });
    }
    device->close(device->session);
    {
        // What the provider never completed ends here, so no waiter hangs.
        std::lock_guard guard(t.lock);
        for (auto it = t.pending.begin(); it != t.pending.end();) {
            Pending* p = it->second;
            ++it;
            if (p->device == device) FinishLocked(t, p, kDevErrorAborted, 0);
        }
    }
    FreeLibrary(device->module);
    delete device;
    return true;
}

}  // namespace plat
