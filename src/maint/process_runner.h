// The maintenance tools and how they run: PuTTY's plink and pscp and the
// support tool, started from argument vectors (never through a shell), with
// the camera passwords handed over in a private 0600 file, every run in
// batch mode, and the answer step that stores a camera's host key at first
// contact only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qvcon/types.h"

// Bounds of the runner.
constexpr uint32_t kCommandSlotSize = 500;        // one command of a sequence, with its terminator
constexpr uint32_t kSequenceStepMs = 120000;      // each command of a sequence
constexpr uint32_t kToolOutputMax = 990;          // bytes of a command's output and of its errors kept
constexpr uint32_t kHostKeyStepMs = 3000;         // the host-key step of PipeExec
constexpr uint32_t kPipeExecBudgetMs = 30000;     // all the lines of one PipeExec
constexpr uint32_t kPipeExecOutputMax = 32000;    // bytes of PipeExec's output read
constexpr uint32_t kPscpVersionMs = 3000;
constexpr uint32_t kToolCheckMs = 1000;
// pscp and plink read the password from a file (-pwfile) from this release on.
constexpr float kPscpPwfileRelease = 0.77f;

// The answer step of a sequence: an SSH login (prefix "plink -ssh OPTION
// user@ADDRESS") that runs a plain echo with the answer file as its input.
// The runner feeds the answer only while PuTTY's store holds no key for the
// camera; once one is stored the step runs in batch mode, so a camera whose
// key changed fails here and nothing more is sent.
std::string AnswerStep(const std::string& plinkPrefix);

// Runs one command line in folder (the operation's private folder, which
// also receives the password files) and waits at most timeoutMs. The line is
// cut at its first CR or LF. Its output (at most 990 bytes, trailing CR/LF
// removed) goes to the log and into output (outputSize bytes, emptied first;
// null for none); its errors to the log.
// 0; -5017 not started; -5018 time-out (its process group killed and
// reaped); -315 a copy, connection, login or camera command that failed (a
// listing that exits non-zero is only logged).
ErrCode OstrandCreateProcessAndWaitToFinish(const std::string& command, const std::string& folder, uint32_t timeoutMs,
                                           char* output, uint32_t outputSize);

// Runs the slots in order (each logged, 120,000 ms); stops after the first
// that does not give 0. Count 0 gives 0.
ErrCode ExecCommandSeq(const std::vector<std::string>& slots, const std::string& folder);

// Checks the tools: with supportTool the program named by QVCON_SUPPORT_TOOL
// (-313), else plink (-312) and pscp, at least the release that reads
// -pwfile (-311). Then makes the operation's private folder (mode 0700) and
// returns it in folder (260 characters); -314 when it cannot be made.
// Nothing is copied: the tools run where they are installed.
ErrCode AppInstalled(char* folder /*260*/, bool supportTool);

// "ans.txt" in folder holding y. Windows error codes, 0 on success.
uint32_t WriteAnswerFile(const std::string& folder);
uint32_t DeleteAnswerFile(const std::string& folder);
// Deletes the entries of folder that do not start with '.', subfolders too
// when recurse is 1, then the folder itself. Links are removed, never
// followed. An empty name does nothing. Windows error codes, 0 on success.
uint32_t DeleteFolderTree(const std::string& folder, int recurse);

// Starts a command line in folder and waits at most timeoutMs: 0, -5017 not
// started, -5018 time-out.
ErrCode CreateProcessAndWaitToFinish(const std::string& commandLine, const std::string& folder, uint32_t timeoutMs);

// The release of the installed pscp ("Release X.YY" of its banner); -311
// when it cannot be read, -200 for a null version.
ErrCode GetPscpVer(const std::string& folder, float* version);

// Lines of a command text for the camera at ipText, run one after the other
// from their argument vectors; see QvfPipeExec.
ErrCode PipeExec(const char* ipText, const char* commandText, const char* logFile, uint32_t camVer);

// Whether PuTTY's host-key store holds a key for host on port 22.
bool HostKeyStored(const std::string& host);

// An IPv4 address, first octet in the top byte, as "%d.%d.%d.%d".
std::string AddressText(uint32_t address);
