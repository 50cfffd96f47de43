// The pool-update thread: one pass of rediscovery every period, stopped by a
// handshake on EnumStopFlag.
#pragma once

#include <cstdint>

#include "qvcon/types.h"

// Bound of the stop wait at unregistration.
constexpr uint32_t kEnumStopWaitMs = 5000;
// Bound of the wait for a pass still running when the last client leaves.
constexpr uint32_t kEnumPassDrainMs = 30000;
// Sleep between the stop tests of a long period.
constexpr uint32_t kEnumSleepStepMs = 500;

// Starts the thread unless one runs; at most one starts even when called
// from several threads at once.
void StartEnumThread();
// Asks the thread to stop and waits for its answer at most boundMs
// (0xFFFFFFFF: without limit). A thread that does not answer in time is
// forgotten: it ends by itself at its next stop test. EnumThreadID is 0 after.
// Returns true when the thread answered.
bool StopEnumThread(uint32_t boundMs);
// Bound used by unregistration (kEnumStopWaitMs unless a test changed it).
uint32_t EnumStopWaitMs();

// Shut-down: no new pass starts after this; waits at most boundMs for a pass
// of a forgotten thread to finish. True when none runs.
bool DrainEnumPasses(uint32_t boundMs);
// Lets passes run again (first registration).
void AllowEnumPasses();

uint32_t EnumerateThread(void* arg);

// Test hooks: the sleep and the pass the thread uses (null restores the
// real ones), and the unregistration stop bound (0 restores 5000 ms).
using EnumSleepFn = void (*)(uint32_t ms);
using EnumPassFn = void (*)();
void SetEnumHooksForTest(EnumSleepFn sleep, EnumPassFn pass);
void SetEnumStopWaitForTest(uint32_t ms);
