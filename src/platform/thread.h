// Library threads (the pool-update thread and short-lived readers).
#pragma once

#include <cstdint>

namespace plat {

using ThreadProc = uint32_t (*)(void* arg);

// Starts a detached thread; returns false on failure. *threadId receives the
// new thread's id before the thread runs its procedure.
bool StartThread(ThreadProc proc, void* arg, uint32_t* threadId);

}  // namespace plat
