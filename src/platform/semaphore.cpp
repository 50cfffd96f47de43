// Counted semaphores with a maximum, and events, as kernel objects that any
// thread may signal.
#include "platform/semaphore.h"

#include "platform/handle_object.h"

namespace plat {
namespace {

using detail::KernelObject;
using detail::ObjectType;

// The count stays between 0 and max: CreateSemaphore checks the starting values, Wait takes a unit
// only when count is above 0, and Release refuses to pass max.
struct SemaphoreObject final : KernelObject {
    SemaphoreObject(int32_t initial, int32_t maximum)
        : KernelObject(ObjectType::Semaphore), count(initial), max(maximum) {}

    // The test and the decrement share one hold of m, so two waiters cannot both take the last
    // unit. A time-out leaves count as it was.
    WaitResult Wait(uint32_t timeoutMs) override {
        std::unique_lock lock(m);
        if (!detail::WaitFor(cv, lock, timeoutMs, [this] { return count > 0; })) return WaitResult::Timeout;
        --count;
        return WaitResult::Signaled;
    }

    bool Release(int32_t n, int32_t* previous) {
        if (n <= 0) {
            SetLastError(detail::kErrorInvalidParameter);
            return false;
        }
        {
            // The sum is taken in 64 bits because two large int32_t values could overflow. With
            // count 2 and max 3, n = 2 gives 4 and is refused whole; n = 1 gives 3 and passes.
            std::lock_guard lock(m);
            // Past the maximum nothing is released, as on the original system.
            if (static_cast<int64_t>(count) + n > max) {
                SetLastError(detail::kErrorTooManyPosts);
                return false;
            }
            // Written only on success, with the count before this release.
            if (previous) *previous = count;
            count += n;
        }
        // One unit can serve only one waiter, so waking more would be wasted. The lock is already
        // dropped, so a woken thread need not block on it again.
        if (n == 1)
            cv.notify_one();
        else
            cv.notify_all();
        return true;
    }

    std::mutex m;
    std::condition_variable cv;
    int32_t count;
    const int32_t max;
};

struct EventObject final : KernelObject {
    EventObject(bool manual, bool initial) : KernelObject(ObjectType::Event), manualReset(manual), set(initial) {}

    WaitResult Wait(uint32_t timeoutMs) override {
        std::unique_lock lock(m);
        if (!detail::WaitFor(cv, lock, timeoutMs, [this] { return set; })) return WaitResult::Timeout;
        if (!manualReset) set = false;   // an auto-reset event lets one waiter through
        return WaitResult::Signaled;
    }

    // Setting an event that is already set adds nothing: set is a flag, so two calls before a wait
    // let one auto-reset waiter through, not two.
    void Set(bool on) {
        {
            std::lock_guard lock(m);
            set = on;
        }
        // Clearing wakes nobody, since it can make no waiter's condition true.
        if (on) {
            if (manualReset)
                cv.notify_all();
            else
                cv.notify_one();
        }
    }

    std::mutex m;
    std::condition_variable cv;
    const bool manualReset;
    bool set;
};

}  // namespace

HANDLE CreateSemaphore(int32_t initial, int32_t maximum) {
    if (maximum <= 0 || initial < 0 || initial > maximum) {
        SetLastError(detail::kErrorInvalidParameter);
        return nullptr;
    }
    return detail::Register(new SemaphoreObject(initial, maximum));
}

WaitResult WaitSemaphore(HANDLE semaphore, uint32_t timeoutMs) {
    detail::ObjectRef ref(detail::Acquire(semaphore, ObjectType::Semaphore));
    if (!ref) return WaitResult::Failed;
    return ref.get()->Wait(timeoutMs);
}

bool ReleaseSemaphore(HANDLE semaphore, int32_t count, int32_t* previous) {
    detail::ObjectRef ref(detail::Acquire(semaphore, ObjectType::Semaphore));
    if (!ref) return false;
    // The cast relies on Acquire having been asked for ObjectType::Semaphore.
    return static_cast<SemaphoreObject*>(ref.get())->Release(count, previous);
}

HANDLE CreateEvent(bool manualReset, bool initialState) {
    return detail::Register(new EventObject(manualReset, initialState));
}

static bool SetEventState(HANDLE event, bool on) {
    detail::ObjectRef ref(detail::Acquire(event, ObjectType::Event));
    if (!ref) return false;
    static_cast<EventObject*>(ref.get())->Set(on);
    return true;
}

bool SetEvent(HANDLE event) { return SetEventState(event, true); }
bool ResetEvent(HANDLE event) { return SetEventState(event, false); }

}  // namespace plat
