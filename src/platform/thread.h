// Library threads (the pool-update thread and short-lived readers).
#pragma once

#include <cstdint>

namespace plat {

using ThreadProc = uint32_t (*)(void* arg);

// Starts a detached thread; returns false on failure. *threadId receives the
// new thread's id before the thread runs its procedure.
bool StartThread(ThreadProc proc, void* arg, uint32_t* threadId);

// A thread that its starter waits for at its end (0: none).
using ThreadHandle = uintptr_t;
// As StartThread; *handle receives the thread to join or to let go.
bool StartJoinableThread(ThreadProc proc, void* arg, uint32_t* threadId, ThreadHandle* handle);
// Waits until the thread has returned from its procedure and releases it.
void JoinThread(ThreadHandle handle);
// Releases a thread that is not waited for; it ends by itself.
void DetachThread(ThreadHandle handle);

}  // namespace plat
