// Library threads, detached or waited for. The starter waits until the new
// thread has stored its id, so the caller knows the id before the procedure
// can run into code that compares against it.
#include "platform/thread.h"

#include <pthread.h>

#include <condition_variable>
#include <mutex>

#include "platform/clock.h"

namespace plat {
namespace {

struct StartBlock {
    ThreadProc proc;
    void* arg;
    uint32_t* threadId;
    std::mutex m;
    std::condition_variable cv;
    bool started = false;
};

void* ThreadMain(void* p) {
    auto* block = static_cast<StartBlock*>(p);
    const ThreadProc proc = block->proc;
    void* const arg = block->arg;
    {
        std::lock_guard lock(block->m);
        if (block->threadId) *block->threadId = GetCurrentThreadId();
        block->started = true;
        // Notified under the lock: once it is released the starter may return
        // and the block (on its stack) is gone.
        block->cv.notify_one();
    }
    proc(arg);
    return nullptr;
}

}  // namespace

namespace {

bool Start(ThreadProc proc, void* arg, uint32_t* threadId, bool detached, pthread_t* out) {
    if (!proc) return false;
    StartBlock block{proc, arg, threadId};
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    pthread_attr_setdetachstate(&attr, detached ? PTHREAD_CREATE_DETACHED : PTHREAD_CREATE_JOINABLE);
    pthread_t thread;
    const int rc = pthread_create(&thread, &attr, ThreadMain, &block);
    pthread_attr_destroy(&attr);
    if (rc != 0) return false;
    std::unique_lock lock(block.m);
    block.cv.wait(lock, [&] { return block.started; });
    if (out) *out = thread;
    return true;
}

}  // namespace

bool StartThread(ThreadProc proc, void* arg, uint32_t* threadId) {
    return Start(proc, arg, threadId, true, nullptr);
}

bool StartJoinableThread(ThreadProc proc, void* arg, uint32_t* threadId, ThreadHandle* handle) {
    pthread_t thread{};
    if (!Start(proc, arg, threadId, false, &thread)) return false;
    static_assert(sizeof(pthread_t) <= sizeof(ThreadHandle));
    if (handle) *handle = static_cast<ThreadHandle>(thread);
    return true;
}

void JoinThread(ThreadHandle handle) {
    if (handle) pthread_join(static_cast<pthread_t>(handle), nullptr);
}

void DetachThread(ThreadHandle handle) {
    if (handle) pthread_detach(static_cast<pthread_t>(handle));
}

}  // namespace plat
