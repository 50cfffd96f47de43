// The table of live kernel-object handles and the per-thread last error.
#include "platform/handle.h"

#include <cerrno>
#include <shared_mutex>
#include <unordered_set>

#include "platform/handle_object.h"

namespace plat {
namespace detail {
namespace {

struct HandleTable {
    std::shared_mutex lock;
    std::unordered_set<KernelObject*> live;
};

// Never destroyed: threads may still wait or close while the process exits.
HandleTable& Table() {
    static HandleTable* table = new HandleTable;
    return *table;
}

}  // namespace

HANDLE Register(KernelObject* object) {
    HandleTable& t = Table();
    std::unique_lock guard(t.lock);
    t.live.insert(object);
    return object;
}

static KernelObject* Find(HANDLE handle, bool anyType, ObjectType type) {
    if (handle) {
        HandleTable& t = Table();
        std::shared_lock guard(t.lock);
        auto it = t.live.find(static_cast<KernelObject*>(handle));
        if (it != t.live.end()) {
            KernelObject* o = *it;
            if (o->magic == kObjectMagic && (anyType || o->type == type)) {
                AddRef(o);
                return o;
            }
        }
    }
    SetLastError(kErrorInvalidHandle);
    return nullptr;
}

KernelObject* Acquire(HANDLE handle, ObjectType type) { return Find(handle, false, type); }
KernelObject* AcquireAny(HANDLE handle) { return Find(handle, true, ObjectType::Mutex); }

void AddRef(KernelObject* object) { object->refs.fetch_add(1, std::memory_order_relaxed); }

void Unref(KernelObject* object) {
    if (object->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete object;
}

}  // namespace detail

WaitResult WaitForObject(HANDLE object, uint32_t timeoutMs) {
    detail::ObjectRef ref(detail::AcquireAny(object));
    if (!ref) return WaitResult::Failed;
    return ref.get()->Wait(timeoutMs);
}

bool CloseHandle(HANDLE object) {
    if (!object) return true;
    detail::KernelObject* o = nullptr;
    {
        detail::HandleTable& t = detail::Table();
        std::unique_lock guard(t.lock);
        auto it = t.live.find(static_cast<detail::KernelObject*>(object));
        if (it != t.live.end()) {
            o = *it;
            t.live.erase(it);
        }
    }
    if (!o) {
        SetLastError(detail::kErrorInvalidHandle);
        return false;
    }
    // A waiter or an owning thread may still hold a reference; the last one frees it.
    detail::Unref(o);
    return true;
}

namespace {
thread_local uint32_t tLastError = 0;

struct ErrnoRow {
    int err;
    uint32_t win;
};
// errno -> the original system's error number.
constexpr ErrnoRow kErrnoToWin[] = {
    {ENOENT, 2},     {ENOTDIR, 3},    {EMFILE, 4},       {ENFILE, 4},  {EACCES, 5},     {EPERM, 5},
    {EISDIR, 5},     {EBADF, 6},      {ENOMEM, 8},       {EROFS, 19},  {EWOULDBLOCK, 32}, {EBUSY, 32},
    {EEXIST, 80},    {EINVAL, 87},    {EPIPE, 109},      {ENOSPC, 112}, {EDQUOT, 112},  {ENAMETOOLONG, 206},
    {ENOTEMPTY, 145}, {EXDEV, 17},    {EIO, 1117},       {E2BIG, 1639}, {ENOEXEC, 193}, {ETIMEDOUT, 1460},
};
constexpr uint32_t kErrorGenFailure = 31;

}  // namespace

uint32_t WinErrorFromErrno(int err) {
    if (err == 0) return 0;
    for (const ErrnoRow& row : kErrnoToWin)
        if (row.err == err) return row.win;
    return kErrorGenFailure;
}

uint32_t GetLastError() { return tLastError; }
void SetLastError(uint32_t error) { tLastError = error; }

}  // namespace plat
