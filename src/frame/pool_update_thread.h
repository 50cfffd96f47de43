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

// Shut-down: no new pass starts after this, and a running pass ends at its
// next camera; waits at most boundMs for it. True when none runs.
bool DrainEnumPasses(uint32_t boundMs);
// Lets passes run again (first registration).
void AllowEnumPasses();

// The last shut-down: every pool-update thread started and not yet waited
// for (a forgotten one too) is asked to end and waited for, at most boundMs
// in all; one that is still inside a pass then is let go. True when all ended.
bool JoinEnumThreads(uint32_t boundMs);

// A period given before any client registered: the thread starts when the
// library starts (StartRequestedEnumThread, at the end of a first
// registration). A zero period withdraws the request.
void RequestEnumThreadAtStart(bool wanted);
void StartRequestedEnumThread();

uint32_t EnumerateThread(void* arg);

// Test hooks: the sleep and the pass the thread uses (null restores the
// real ones), and the unregistration stop bound (0 restores 5000 ms).
using EnumSleepFn = void (*)(uint32_t ms);
using EnumPassFn = void (*)();
void SetEnumHooksForTest(EnumSleepFn sleep, EnumPassFn pass);
void SetEnumStopWaitForTest(uint32_t ms);
