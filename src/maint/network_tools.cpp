// Outside programs that the network functions run: one ping, and a command
// line started as a process of its own. Both go through the process runner
// with an argument vector; no text ever reaches a shell.
#include <cstdio>
#include <string>
#include <vector>

#include "diag/debug_log.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "camera/discovery.h"
#include "maint/network_tools.h"
#include "qvcon/pool.h"

namespace {

constexpr uint32_t kNoEcho = 0x7fffffff;
// The ping tool ends on its own after the reply time-out; this only guards
// against a tool that hangs.
constexpr uint32_t kPingGraceMs = 5000;
constexpr uint32_t kWaitWithoutLimit = 0xFFFFFFFFu;

std::string PingProgram;   // tests only; empty: the system's ping

}  // namespace

void SetPingProgramForTest(const char* program) { PingProgram = program ? program : ""; }

// Splits a command line the way a Windows program reads its own: blanks and
// tabs separate, double quotes group, and backslashes escape a quote only
// when they stand right before it (2n backslashes: n and the quote groups,
// 2n+1: n and a literal quote).
std::vector<std::string> SplitCommandLine(const std::string& line) {
    std::vector<std::string> args;
    std::string current;
    bool inArg = false, quoted = false;
    for (size_t i = 0; i < line.size();) {
        char c = line[i];
        if (!quoted && (c == ' ' || c == '\t')) {
            if (inArg) args.push_back(current);
            current.clear();
            inArg = false;
            ++i;
            continue;
        }
        inArg = true;
        if (c == '\\') {
            size_t n = 0;
            while (i < line.size() && line[i] == '\\') ++n, ++i;
            if (i < line.size() && line[i] == '"') {
                current.append(n / 2, '\\');
                if (n % 2) {
                    current += '"';
                    ++i;
                }
            } else {
                current.append(n, '\\');
            }
            continue;
        }
        if (c == '"') {
            // A doubled quote inside quotes is one literal quote.
            if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                current += '"';
                i += 2;
                continue;
            }
            quoted = !quoted;
            ++i;
            continue;
        }
        current += c;
        ++i;
    }
    if (inArg) args.push_back(current);
    return args;
}

QVAPI ErrCode QvfPing(const char* host, uint32_t timeoutMs, uint32_t* elapsed) {
    uint32_t result = kNoEcho;
    if (host && *host) {
        uint64_t start = plat::GetTickCount64();
        uint32_t wait = timeoutMs ? timeoutMs : 1;
        char seconds[32];
        snprintf(seconds, sizeof seconds, "%u.%03u", wait / 1000, wait % 1000);
        std::vector<std::string> argv = {PingProgram.empty() ? plat::ProgramFor("ping") : PingProgram,
                                         "-n", "-q", "-c", "1", "-W", seconds, "--", host};
        plat::ProcessResult run = plat::RunProcess(argv, wait + kPingGraceMs, true);
        if (run.started && !run.timedOut && run.exitCode == 0) {
            uint64_t taken = plat::GetTickCount64() - start;
            uint64_t cap = timeoutMs ? timeoutMs - 1 : 0;
            result = static_cast<uint32_t>(taken < cap ? taken : cap);
        }
    }
    if (elapsed) *elapsed = result;
    return 0;
}

QVAPI int32_t QvfExecWaitEnd(const char* commandLine) {
    if (!commandLine) return LogErr(qv::kNullPointer, "QvfExecWaitEnd");
    std::vector<std::string> argv = SplitCommandLine(commandLine);
    if (argv.empty()) return -1;
    argv[0] = plat::ProgramFor(argv[0]);
    plat::ProcessResult run = plat::RunProcess(argv, kWaitWithoutLimit, false);
    if (DebOn(2)) Debprintf("\nQvfExecWaitEnd: %s started %d exit code %d", commandLine, run.started ? 1 : 0, run.exitCode);
    // A program that could not be started has no exit code of its own.
    return run.started ? run.exitCode : -1;
}
