// Mutexes and events shared by processes under a name ("Global\Name"): a
// file per name in a per-user run-time folder (mode 0700), so two users
// never share one. The mutex is an flock on its file, kept by the process
// until it releases it or dies; a thread of the process takes it like a
// recursive mutex. The event's state is a byte in its file; the first
// opener, finding no other holder, clears it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <condition_variable>
#include <thread>

#include "platform/handle.h"

namespace plat {

// The folder the objects' files live in; empty when it cannot be made safe
// (not a folder of this user, or open to others).
std::string NamedObjectFolder();

class NamedMutex {
public:
    // Opens or creates the mutex, not owned; null on failure.
    static std::unique_ptr<NamedMutex> Open(const std::string& name);
    ~NamedMutex();
    // Signaled, or Abandoned when the last holder died holding it (this
    // caller owns it then too); Timeout after timeoutMs (kInfinite waits).
    WaitResult Acquire(uint32_t timeoutMs);
    // False when the calling thread does not own it.
    bool Release();

private:
    explicit NamedMutex(int fd) : fd_(fd) {}
    int fd_;
    // The threads of this process: one owner at a time, depth_ its
    // acquisitions (0 while it is still taking the file lock).
    std::mutex mu_;
    std::condition_variable free_;
    std::thread::id owner_;
    uint32_t depth_ = 0;
};

class NamedEvent {
public:
    // Opens or creates the event, manual reset. existed: another holder had
    // it open (its state is kept); otherwise it starts not signalled.
    static std::unique_ptr<NamedEvent> Open(const std::string& name, bool* existed);
    ~NamedEvent();
    bool Set();
    bool Reset();
    bool IsSet() const;

private:
    explicit NamedEvent(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace plat
