// Where log lines go: the log file, the RAM buffer and its flush.
#pragma once

#include <cstdint>

#include "diag/debug_log.h"

// ---- The sink ----
constexpr size_t kRamLogSize = 4194304;           // 4 MiB
constexpr size_t kRamLogLimit = kRamLogSize - 50;  // flush at this fill
extern const char kToRamOffNotice[];              // written when ToRamCrt is switched off
extern const char kRamFlushMark[];                // "+++RAM log flush+++"

// "toram" as read when the log was opened, and its run-time copy (option 106).
uint32_t ToRamNow();
void SetToRam(uint32_t toRam);
uint32_t ToRamCrtNow();
void SetToRamCrt(uint32_t toRamCrt);

// Opens the sink on the log file (with the RAM buffer under ToRam) and
// empties the thread table; starts a new session.
void InitLogSink(const std::string& logPath);
bool LogIsOpen();
bool LogStopped();
void StopLog();                     // the user refused logging for this process
std::string LogFilePath();          // empty while no log was opened

// Tests only: ends any log and forgets a refusal, so one test process can
// run the stopped state and then the others.
void ResetLogForTest();
