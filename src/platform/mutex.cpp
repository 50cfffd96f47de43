// Recursive, timed mutexes that know their owner thread. Each thread keeps a
// list of the mutexes it holds; when the thread ends, its thread-local list is
// destroyed and marks every mutex still held as abandoned, which the next
// waiter receives together with the mutex.
#include "platform/mutex.h"

#include <algorithm>
#include <vector>

#include "platform/clock.h"
#include "platform/handle_object.h"

namespace plat {
namespace {

using detail::KernelObject;
using detail::ObjectType;

struct MutexObject;

// The mutexes the calling thread holds, each with a reference so that a
// handle closed by another thread stays valid until this thread lets go.
struct Holdings {
    std::vector<MutexObject*> held;
    ~Holdings();
    void Add(MutexObject* m);
    void Remove(MutexObject* m);
};

thread_local Holdings tHoldings;

struct MutexObject final : KernelObject {
    MutexObject() : KernelObject(ObjectType::Mutex) {}

    WaitResult Wait(uint32_t timeoutMs) override {
        const uint32_t me = GetCurrentThreadId();
        std::unique_lock lock(m);
        if (owner == me) {
            if (count == UINT32_MAX) {
                SetLastError(detail::kErrorInvalidParameter);
                return WaitResult::Failed;
            }
            ++count;
            return WaitResult::Signaled;
        }
        if (!detail::WaitFor(cv, lock, timeoutMs, [this] { return owner == 0; })) return WaitResult::Timeout;
        owner = me;
        count = 1;
        const bool wasAbandoned = abandoned;
        abandoned = false;
        lock.unlock();
        tHoldings.Add(this);
        return wasAbandoned ? WaitResult::Abandoned : WaitResult::Signaled;
    }

    bool Release() {
        const uint32_t me = GetCurrentThreadId();
        {
            std::lock_guard lock(m);
            if (owner != me || count == 0) {
                SetLastError(detail::kErrorNotOwner);
                return false;
            }
            if (--count > 0) return true;
            owner = 0;
        }
        cv.notify_one();
        tHoldings.Remove(this);
        return true;
    }

    // Called on the owner thread as it ends.
    void Abandon(uint32_t me) {
        {
            std::lock_guard lock(m);
            if (owner != me) return;
            owner = 0;
            count = 0;
            abandoned = true;
        }
        cv.notify_one();
    }

    std::mutex m;
    std::condition_variable cv;
    uint32_t owner = 0;   // thread id, 0 free
    uint32_t count = 0;
    bool abandoned = false;
};

void Holdings::Add(MutexObject* mo) {
    detail::AddRef(mo);
    held.push_back(mo);
}

void Holdings::Remove(MutexObject* mo) {
    auto it = std::find(held.begin(), held.end(), mo);
    if (it == held.end()) return;
    held.erase(it);
    detail::Unref(mo);
}

Holdings::~Holdings() {
    const uint32_t me = GetCurrentThreadId();
    std::vector<MutexObject*> left;
    left.swap(held);
    for (MutexObject* mo : left) {
        mo->Abandon(me);
        detail::Unref(mo);
    }
}

}  // namespace

HANDLE CreateMutex() { return detail::Register(new MutexObject); }

WaitResult AcquireMutex(HANDLE mutex, uint32_t timeoutMs) {
    detail::ObjectRef ref(detail::Acquire(mutex, ObjectType::Mutex));
    if (!ref) return WaitResult::Failed;
    return ref.get()->Wait(timeoutMs);
}

bool ReleaseMutex(HANDLE mutex) {
    detail::ObjectRef ref(detail::Acquire(mutex, ObjectType::Mutex));
    if (!ref) return false;
    return static_cast<MutexObject*>(ref.get())->Release();
}

}  // namespace plat
