// Detached library threads. The starter waits until the new thread has stored
// its id, so the caller knows the id before the procedure can run into code
// that compares against it.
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

bool StartThread(ThreadProc proc, void* arg, uint32_t* threadId) {
    if (!proc) return false;
    StartBlock block{proc, arg, threadId};
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const int rc = pthread_create(&thread, &attr, ThreadMain, &block);
    pthread_attr_destroy(&attr);
    if (rc != 0) return false;
    std::unique_lock lock(block.m);
    block.cv.wait(lock, [&] { return block.started; });
    return true;
}

}  // namespace plat
