// The kernel objects behind a HANDLE: each carries a magic word and a type
// tag, and lives in a table of live handles so that a closed or made-up handle
// fails instead of touching freed memory.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/handle.h"

namespace plat::detail {

constexpr uint32_t kObjectMagic = 0x4F62764Fu;   // "OvbO"

enum class ObjectType : uint32_t { Mutex = 1, Semaphore = 2, Event = 3 };

// Windows error numbers kept for GetLastError, so logged values read the same.
constexpr uint32_t kErrorInvalidHandle = 6;
constexpr uint32_t kErrorInvalidParameter = 87;
constexpr uint32_t kErrorNotOwner = 288;
constexpr uint32_t kErrorTooManyPosts = 298;

struct KernelObject {
    explicit KernelObject(ObjectType t) : type(t) {}
    virtual ~KernelObject() { magic = 0; }
    virtual WaitResult Wait(uint32_t timeoutMs) = 0;

    uint32_t magic = kObjectMagic;
    const ObjectType type;
    std::atomic<int32_t> refs{1};   // the handle's own reference
};

// Enters a new object in the table of live handles; the handle owns it.
HANDLE Register(KernelObject* object);
// A live object of the handle (of the type when given) with a reference taken,
// or null (last error: invalid handle).
KernelObject* Acquire(HANDLE handle, ObjectType type);
KernelObject* AcquireAny(HANDLE handle);
void AddRef(KernelObject* object);
void Unref(KernelObject* object);

// Holds a reference for the length of a scope.
class ObjectRef {
public:
    explicit ObjectRef(KernelObject* o) : object_(o) {}
    ~ObjectRef() {
        if (object_) Unref(object_);
    }
    ObjectRef(const ObjectRef&) = delete;
    ObjectRef& operator=(const ObjectRef&) = delete;
    KernelObject* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    KernelObject* object_;
};

// Waits on cv until ready() holds or the time-out passes (kInfinite: no bound).
template <class Pred>
bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, uint32_t timeoutMs, Pred ready) {
    if (timeoutMs == kInfinite) {
        cv.wait(lock, ready);
        return true;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    return cv.wait_until(lock, deadline, ready);
}

}  // namespace plat::detail
