// Outside programs: started with an argument vector, never through a shell.
#pragma once

#include <string>
#include <vector>

namespace plat {

struct ProcessResult {
    bool started = false;
    bool timedOut = false;
    int exitCode = -1;
    std::string output;   // standard output and error, when captured
};

// "plink.exe" -> plink, "pscp.exe" -> pscp, "ping" -> ping.
std::string ProgramFor(const std::string& windowsName);
// Runs and waits at most timeoutMs; a time-out kills the child's process group.
ProcessResult RunProcess(const std::vector<std::string>& argv, uint32_t timeoutMs, bool captureOutput);

}  // namespace plat
