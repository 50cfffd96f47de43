// Outside programs: started with an argument vector, never through a shell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

struct ProcessResult {
    bool started = false;
    bool timedOut = false;
    int exitCode = -1;    // the exit status; 128 + the signal when a signal ended it; -1 unknown
    std::string output;   // standard output and error, when captured
    std::string errorOutput;   // standard error, when captured apart (ProcessOptions)
};

// "plink.exe" -> plink, "pscp.exe" -> pscp, "ping" -> ping.
std::string ProgramFor(const std::string& windowsName);
// Runs and waits at most timeoutMs; a time-out kills the child's process group.
ProcessResult RunProcess(const std::vector<std::string>& argv, uint32_t timeoutMs, bool captureOutput);

// The same with the rest of what a tool run needs.
struct ProcessOptions {
    bool captureOutput = false;
    bool separateErrorOutput = false;     // with captureOutput: standard error into errorOutput
    bool feedInput = false;               // write `input` to the child's standard input, then close it
    std::string input;
    std::string workingDirectory;         // empty: the caller's
    size_t maxOutput = 16u << 20;         // captured bytes kept; the rest is read and dropped
    // A session of its own, without the caller's terminal: a tool that asks
    // for an answer reads its standard input, never the user's terminal.
    // The session is its process group, so a time-out still ends it whole.
    bool newSession = false;
};
ProcessResult RunProcess(const std::vector<std::string>& argv, uint32_t timeoutMs, const ProcessOptions& options);

// Starts a program in a session of its own and does not wait for it (a
// viewer for a log); it is reaped when it ends. False when it did not start.
bool StartDetached(const std::vector<std::string>& argv);
// The same, giving the program's process id.
bool StartDetached(const std::vector<std::string>& argv, int* pid);

// Processes of this user's view whose executable's base name is exactly
// `name` (a /proc scan; processes that cannot be inspected are skipped).
std::vector<int> FindProcessesByName(const std::string& name);
// The process exists and has not ended (a zombie counts as ended).
bool ProcessRunning(int pid);
// Asks the program to close (SIGTERM).
bool RequestProcessClose(int pid);
// SIGTERM, graceMs for it to end, then SIGKILL and a bounded wait for its
// end; false when it still runs or cannot be signalled.
bool StopProcess(int pid, uint32_t graceMs);

// Splits a command line the library built ("plink -ssh -pw x root@%s date")
// into an argument vector as the original system's programs read theirs:
// blanks separate, double quotes group (a quote inside is written \"), and
// nothing else is special, so outside text can never become a second command.
std::vector<std::string> SplitCommandLine(const std::string& line);

}  // namespace plat
