// The maintenance tools and how they run. A command line the library builds
// ("plink -ssh -pw X root@ADDRESS sync") becomes an argument vector; plink
// and pscp get -batch, so they never stop to ask, and their -pw argument
// becomes -pwfile with a 0600 file in the operation's private folder, so no
// password reaches a command line that other users can read.
#include "maint/process_runner.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>

#include "core/status_codes.h"
#include "diag/debug_log.h"
#include "maint/maintenance_log.h"
#include "params/models.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/handle.h"
#include "platform/process.h"
#include "platform/system.h"

namespace {

constexpr char kAnswerFileName[] = "ans.txt";
constexpr char kToolFolderPrefix[] = "QvOstrand.";
constexpr uint32_t kPathChars = 260;

enum class Tool { Plink, Pscp, Support, Other };

// What the stderr of plink or pscp says when it never reached the camera's
// shell: no connection, a refused login, a host key it would not accept.
constexpr std::string_view kConnectionFailures[] = {
    "Access denied",        "password was not accepted", "Connection abandoned", "Network error",
    "Cannot confirm a host key", "Host does not exist",  "No supported authentication", "Connection refused",
    "timed out",
};

// Camera commands that only report (or end the connection themselves): a
// non-zero exit is logged and the sequence goes on.
constexpr std::string_view kReportOnly[] = {"ls", "df", "shutdown"};

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

Tool ToolOf(const std::string& program) {
    const std::string name = BaseName(program);
    if (EqualsNoCase(name, "plink") || EqualsNoCase(name, "plink.exe")) return Tool::Plink;
    if (EqualsNoCase(name, "pscp") || EqualsNoCase(name, "pscp.exe")) return Tool::Pscp;
    if (EqualsNoCase(name, "QvSupport.exe") || EqualsNoCase(name, "QvSupport")) return Tool::Support;
    return Tool::Other;
}

// A program found on PATH (an absolute or relative name is taken as it is).
std::string FindOnPath(const std::string& program) {
    if (program.empty()) return "";
    if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0 ? program : "";
    const char* path = std::getenv("PATH");
    std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!dirs.empty()) {
        const size_t colon = dirs.find(':');
        std::string dir(dirs.substr(0, colon));
        dirs = colon == std::string_view::npos ? std::string_view{} : dirs.substr(colon + 1);
        if (dir.empty()) continue;
        const std::string full = plat::JoinPath(dir, program);
        struct stat st {};
        if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(full.c_str(), X_OK) == 0) return full;
    }
    return "";
}

std::string SupportToolPath() {
    const char* tool = std::getenv("QVCON_SUPPORT_TOOL");
    return tool && *tool ? FindOnPath(tool) : "";
}

std::string ProgramPath(Tool tool, const std::string& given) {
    switch (tool) {
        case Tool::Plink: return FindOnPath("plink");
        case Tool::Pscp: return FindOnPath("pscp");
        case Tool::Support: return SupportToolPath();
        case Tool::Other: return plat::ProgramFor(given);
    }
    return "";
}

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "";
}

// The host of a "user@host" or "user@host:path" argument.
std::string HostOf(const std::vector<std::string>& argv) {
    for (size_t i = 1; i < argv.size(); ++i) {
        const std::string& a = argv[i];
        if (a.empty() || a[0] == '-' || a[0] == '/') continue;
        const size_t at = a.find('@');
        if (at == std::string::npos) continue;
        return a.substr(at + 1, a.find(':', at) == std::string::npos ? std::string::npos : a.find(':', at) - at - 1);
    }
    return "";
}

// The first word of the command plink runs on the camera.
std::string RemoteVerb(const std::vector<std::string>& argv) {
    for (size_t i = 1; i < argv.size(); ++i) {
        const std::string& a = argv[i];
        if (a == "-pwfile" || a == "-l" || a == "-P" || a == "-i") {
            ++i;
            continue;
        }
        if (!a.empty() && a[0] == '-') continue;
        if (a.find('@') == std::string::npos) continue;
        return i + 1 < argv.size() ? argv[i + 1] : "";
    }
    return "";
}

bool ConnectionFailed(const std::string& errors) {
    for (std::string_view mark : kConnectionFailures)
        if (errors.find(mark) != std::string::npos) return true;
    return false;
}

bool ReportOnly(const std::string& verb) {
    for (std::string_view v : kReportOnly)
        if (verb == v) return true;
    return false;
}

// A file of the operation's folder, made new and only for this user.
bool WritePrivateFile(const std::string& path, const std::string& text) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        plat::SetLastError(plat::WinErrorFromErrno(errno));
        return false;
    }
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    close(fd);
    return done == text.size();
}

std::atomic<uint32_t> PasswordFileCounter{0};

// How one command line is run.
struct RunPlan {
    std::vector<std::string> argv;
    std::vector<std::string> passwordFiles;   // deleted after the run
    std::string input;                        // the answer, when it is fed
    bool feedInput = false;
    Tool tool = Tool::Other;
    std::string remoteVerb;
};

// Turns a command line into what runs. False (with a reason in *why) when it
// cannot run: an empty line, a password file that cannot be written.
bool PlanRun(const std::string& line, const std::string& folder, bool answerAllowed, RunPlan* plan, std::string* why) {
    std::vector<std::string> argv = plat::SplitCommandLine(line);
    if (argv.empty()) {
        *why = "empty command";
        return false;
    }
    // "< ans.txt" at the end: the answer step's input, a file of the folder.
    std::string answerFile;
    if (answerAllowed && argv.size() >= 3 && argv[argv.size() - 2] == "<" &&
        argv.back().find('/') == std::string::npos) {
        answerFile = argv.back();
        argv.resize(argv.size() - 2);
    }
    plan->tool = ToolOf(argv[0]);
    const std::string program = ProgramPath(plan->tool, argv[0]);
    if (program.empty()) {
        *why = "program not found";
        return false;
    }
    argv[0] = program;
    if (plan->tool == Tool::Plink || plan->tool == Tool::Pscp) {
        for (size_t i = 1; i < argv.size(); ++i) {
            if (argv[i] != "-pw") continue;
            if (i + 1 >= argv.size()) {
                argv.erase(argv.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
            const std::string file = plat::JoinPath(
                folder, plat::FormatString("pw%u", PasswordFileCounter.fetch_add(1) + 1));
            if (!WritePrivateFile(file, argv[i + 1] + "\n")) {
                *why = "cannot write the password file";
                for (const std::string& f : plan->passwordFiles) plat::DeleteFile(f);
                plan->passwordFiles.clear();
                return false;
            }
            plan->passwordFiles.push_back(file);
            argv[i] = "-pwfile";
            argv[i + 1] = file;
            ++i;
        }
        bool batch = true;
        if (!answerFile.empty() && plan->tool == Tool::Plink && !HostKeyStored(HostOf(argv))) {
            std::ifstream in(plat::JoinPath(folder, answerFile), std::ios::binary);
            std::string answer((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (!answer.empty()) {
                plan->input = answer.substr(0, 16);
                plan->feedInput = true;
                batch = false;
            }
        }
        if (batch) argv.insert(argv.begin() + 1, "-batch");
        if (plan->tool == Tool::Plink) plan->remoteVerb = RemoteVerb(argv);
    }
    plan->argv = std::move(argv);
    return true;
}

void TrimTrailingBreaks(std::string& text) {
    for (int i = 0; i < 2 && !text.empty() && (text.back() == '\r' || text.back() == '\n'); ++i) text.pop_back();
}

// Runs a planned command: the common part of the sequence runner and of
// PipeExec's lines. *out and *err get what it printed.
ErrCode RunPlanned(RunPlan& plan, const std::string& workDir, uint32_t timeoutMs, size_t maxOutput, std::string* out,
                   std::string* err) {
    plat::ProcessOptions options;
    options.captureOutput = true;
    options.separateErrorOutput = true;
    options.workingDirectory = workDir;
    options.maxOutput = maxOutput;
    options.newSession = true;
    options.feedInput = plan.feedInput;
    options.input = plan.input;
    const plat::ProcessResult r = plat::RunProcess(plan.argv, timeoutMs, options);
    for (const std::string& f : plan.passwordFiles) plat::DeleteFile(f);
    plan.passwordFiles.clear();
    *out = r.output;
    *err = r.errorOutput;
    if (!r.started) return qv::kProcessNotStarted;
    if (r.timedOut) return qv::kProcessTimeout;
    if (r.exitCode == 0) return 0;
    if (plan.tool == Tool::Plink && ReportOnly(plan.remoteVerb) && !ConnectionFailed(r.errorOutput)) {
        MaintenanceLogLine("Camera command exit code %d\r\n", r.exitCode);
        return 0;
    }
    if (plan.tool == Tool::Other) return 0;   // another program's exit code is its own business
    MaintenanceLogLine("Ostrand Error... Camera update failed [exit code %d]\r\n", r.exitCode);
    return qv::kCameraUpdateFailed;
}

std::string CutAtBreak(const std::string& command) {
    const size_t end = command.find_first_of("\r\n");
    return end == std::string::npos ? command : command.substr(0, end);
}

std::string SystemTempFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = tmp && *tmp ? tmp : "/tmp";
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

std::string ExecutableFolder() {
    const std::string exe = plat::ExecutablePath();
    const size_t slash = exe.find_last_of('/');
    return slash == std::string::npos ? plat::CurrentDirectory() : exe.substr(0, slash);
}

uint32_t DeleteTreeAt(int dirFd, int recurse, bool* keptSomething) {
    DIR* dir = fdopendir(dirFd);
    if (!dir) {
        close(dirFd);
        return plat::WinErrorFromErrno(errno);
    }
    uint32_t error = 0;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') {
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) *keptSomething = true;
            continue;
        }
        struct stat st {};
        if (fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (recurse != 1) {
                *keptSomething = true;
                continue;
            }
            const int sub = openat(dirfd(dir), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) continue;
            bool keptBelow = false;
            const uint32_t subError = DeleteTreeAt(sub, recurse, &keptBelow);
            if (subError && !error) error = subError;
            if (!keptBelow && unlinkat(dirfd(dir), e->d_name, AT_REMOVEDIR) != 0 && !error)
                error = plat::WinErrorFromErrno(errno);
            if (keptBelow) *keptSomething = true;
        } else if (unlinkat(dirfd(dir), e->d_name, 0) != 0) {
            // Files and links alike: a link goes, what it points at stays.
            if (!error) error = plat::WinErrorFromErrno(errno);
            *keptSomething = true;
        }
    }
    closedir(dir);
    return error;
}

// The operation's private folder (mode 0700) under the system temporary
// folder: the answer file, the password files and downloads live there.
ErrCode MakeOperationFolder(char* folder) {
    folder[0] = 0;
    const std::string pattern = plat::JoinPath(SystemTempFolder(), std::string(kToolFolderPrefix) + "XXXXXX");
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (pattern.size() >= kPathChars || !mkdtemp(name.data())) {
        MaintenanceLogLine("Ostrand Error.... AppInstalled: Could not create temporary folder [%s]\r\n", pattern.c_str());
        if (DebOn(0)) Debprintf("\nAppInstalled... AppInstalled: Could not create temporary folder [%s]", pattern.c_str());
        return qv::kToolFolderMissing;
    }
    chmod(name.data(), 0700);
    plat::Format(folder, kPathChars, "%s", name.data());
    return 0;
}

}  // namespace

std::string AddressText(uint32_t address) {
    return plat::FormatString("%d.%d.%d.%d", static_cast<int>(address >> 24), static_cast<int>((address >> 16) & 0xFF),
                              static_cast<int>((address >> 8) & 0xFF), static_cast<int>(address & 0xFF));
}

std::string AnswerStep(const std::string& plinkPrefix) {
    return plinkPrefix + " echo < " + kAnswerFileName + "\r\n";
}

bool HostKeyStored(const std::string& host) {
    if (host.empty()) return true;   // nothing to decide on: never answer
    const std::string home = HomeFolder();
    std::vector<std::string> stores;
    if (!home.empty()) stores.push_back(home + "/.putty/sshhostkeys");
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        stores.push_back(std::string(xdg) + "/putty/sshhostkeys");
    if (!home.empty()) stores.push_back(home + "/.config/putty/sshhostkeys");
    const std::string suffix = "@22:" + host;
    for (const std::string& store : stores) {
        if (access(store.c_str(), F_OK) != 0) continue;
        std::ifstream in(store);
        if (!in) return true;   // a store that cannot be read may hold the key: never answer for it
        std::string line;
        while (std::getline(in, line)) {
            const std::string name = line.substr(0, line.find(' '));
            if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                return true;
        }
    }
    return false;
}

ErrCode OstrandCreateProcessAndWaitToFinish(const std::string& command, const std::string& folder, uint32_t timeoutMs,
                                           char* output, uint32_t outputSize) {
    if (output && outputSize) output[0] = 0;
    const std::string line = CutAtBreak(command);
    RunPlan plan;
    std::string why;
    ErrCode status = 0;
    if (!PlanRun(line, folder, true, &plan, &why)) {
        MaintenanceLogLine("Ostrand Error... %s\r\n", why.c_str());
        status = qv::kProcessNotStarted;
    } else {
        std::string out, err;
        status = RunPlanned(plan, folder, timeoutMs, kToolOutputMax, &out, &err);
        TrimTrailingBreaks(out);
        if (!out.empty()) {
            MaintenanceLogLine(std::string("StdOut:\r\n"));
            MaintenanceLogBlock(out);
            if (output && outputSize) {
                const size_t n = std::min<size_t>(outputSize - 1, out.size());
                std::memcpy(output, out.data(), n);
                output[n] = 0;
            }
        }
        if (!err.empty()) {
            MaintenanceLogLine(std::string("StdErr:\r\n"));
            MaintenanceLogBlock(err);
        }
        if (status == qv::kProcessTimeout) MaintenanceLogLine("Ostrand Error... command timed out\r\n");
    }
    return LogErr(status, "OstrandCreateProcessAndWaitToFinish");
}

ErrCode ExecCommandSeq(const std::vector<std::string>& slots, const std::string& folder) {
    ErrCode status = 0;
    for (const std::string& slot : slots) {
        MaintenanceLogLine(slot);
        const ErrCode code = OstrandCreateProcessAndWaitToFinish(slot, folder, kSequenceStepMs, nullptr, 0);
        Merge(status, code);
        if (code != 0) break;
    }
    return LogErr(status, "ExecCommandSeq");
}

ErrCode AppInstalled(char* folder, bool supportTool) {
    if (folder) folder[0] = 0;
    const auto fail = [](ErrCode code, const char* text) {
        MaintenanceLogLine("Ostrand Error... %s\r\n", text);
        if (DebOn(0)) Debprintf("\nAppInstalled... %s", text);
        return LogErr(code, "AppInstalled");
    };
    if (!folder) return LogErr(qv::kNullPointer, "AppInstalled");
    if (supportTool) {
        if (SupportToolPath().empty()) return fail(qv::kSupportToolMissing, "QvSupport.exe application not found");
    } else {
        if (FindOnPath("plink").empty()) return fail(qv::kPlinkMissing, "plink.exe application not found");
        if (FindOnPath("pscp").empty()) return fail(qv::kPscpMissing, "pscp.exe application not found");
        float version = 0;
        if (GetPscpVer("", &version) != 0 || version < kPscpPwfileRelease)
            return fail(qv::kPscpMissing, "pscp.exe version too old (no -pwfile)");
    }
    return LogErr(MakeOperationFolder(folder), "AppInstalled");
}

uint32_t WriteAnswerFile(const std::string& folder) {
    const std::string path = plat::JoinPath(folder, kAnswerFileName);
    unlink(path.c_str());
    if (!WritePrivateFile(path, "y")) {
        const uint32_t error = plat::GetLastError() ? plat::GetLastError() : 5u;
        MaintenanceLogLine("Ostrand Error[%u].... Could not create [%s]\r\n", error, path.c_str());
        return error;
    }
    return 0;
}

uint32_t DeleteAnswerFile(const std::string& folder) {
    if (unlink(plat::JoinPath(folder, kAnswerFileName).c_str()) != 0) return plat::WinErrorFromErrno(errno);
    return 0;
}

uint32_t DeleteFolderTree(const std::string& folder, int recurse) {
    if (folder.empty()) return 0;
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return plat::WinErrorFromErrno(errno);
    bool kept = false;
    const uint32_t error = DeleteTreeAt(fd, recurse, &kept);
    if (error) return error;
    if (kept) return plat::WinErrorFromErrno(ENOTEMPTY);
    if (rmdir(folder.c_str()) != 0) return plat::WinErrorFromErrno(errno);
    return 0;
}

ErrCode CreateProcessAndWaitToFinish(const std::string& commandLine, const std::string& folder, uint32_t timeoutMs) {
    std::vector<std::string> argv = plat::SplitCommandLine(CutAtBreak(commandLine));
    ErrCode status = 0;
    if (argv.empty()) {
        status = qv::kProcessNotStarted;
    } else {
        argv[0] = ProgramPath(ToolOf(argv[0]), argv[0]);
        plat::ProcessOptions options;
        options.workingDirectory = folder;
        options.newSession = true;
        const plat::ProcessResult r = plat::RunProcess(argv, timeoutMs, options);
        if (!r.started)
            status = qv::kProcessNotStarted;
        else if (r.timedOut)
            status = LogErr(qv::kProcessTimeout, "WaitProcess");
    }
    return LogErr(status, "CreateProcessAndWaitToFinish");
}

ErrCode GetPscpVer(const std::string& folder, float* version) {
    if (!version) return LogErr(qv::kNullPointer, "GetPscpVer");
    *version = 0;
    ErrCode status = qv::kPscpMissing;
    const std::string pscp = FindOnPath("pscp");
    if (!pscp.empty()) {
        plat::ProcessOptions options;
        options.captureOutput = true;
        options.workingDirectory = folder;
        options.maxOutput = 499;
        options.newSession = true;
        const plat::ProcessResult r = plat::RunProcess({pscp}, kPscpVersionMs, options);
        const size_t at = r.output.find("Release ");
        if (r.started && !r.timedOut && at != std::string::npos) {
            const std::string number = r.output.substr(at + 8, 16);
            const char* end = nullptr;
            const double v = plat::ParseDouble(number.c_str(), &end);
            if (end && end != number.c_str()) {
                *version = static_cast<float>(v);
                status = 0;
            }
        }
    }
    if (DebOn(0))
        Debprintf("\nGetPscpVer errHint = %d pPscp version %.2f GetLastError = %d", status, static_cast<double>(*version),
                  static_cast<int>(plat::GetLastError()));
    return LogErr(status, "GetPscpVer");
}

ErrCode PipeExec(const char* ipText, const char* commandText, const char* logFile, uint32_t camVer) {
    if (DebOn(0))
        Debprintf("\nPipeExec(iptxt = %s, szLogFile = %s, camVer = %d)", ipText ? ipText : "NULL",
                  logFile ? logFile : "NULL", static_cast<int>(camVer));
    if (!ipText || !commandText) return LogErr(qv::kNullPointer, "PipeExec");
    const std::string workDir = ExecutableFolder();
    if (FindOnPath("plink").empty()) {
        if (DebOn(0)) Debprintf("\nPipeExec plink not found!");
        return LogErr(qv::kPlinkMissing, "PipeExec");
    }
    if (FindOnPath("pscp").empty()) {
        if (DebOn(0)) Debprintf("\nPipeExec pscp not found!");
        return LogErr(qv::kPscpMissing, "PipeExec");
    }
    float version = 0;
    if (GetPscpVer(workDir, &version) != 0 || version < kPscpPwfileRelease) {
        if (DebOn(0))
            Debprintf("\nPipeExec pscp version too old: %.2f pscp GetLastError = %d", static_cast<double>(version),
                      static_cast<int>(plat::GetLastError()));
        return LogErr(qv::kPscpMissing, "PipeExec");
    }
    char folder[kPathChars] = "";
    if (ErrCode code = MakeOperationFolder(folder)) return LogErr(code, "PipeExec");

    // Host-key step: stores the camera's key at first contact; its code is
    // only logged. Older cameras need their root password for it.
    const SshPasswords pw = ReadSshPasswords();
    const bool qv16 = QvfIsQv16Camera(camVer);
    if (qv16 || !pw.legacy.empty()) {
        WriteAnswerFile(folder);
        const std::string prefix = qv16 ? "plink -ssh" + UserPasswordOption(pw) + " user@" + ipText
                                        : "plink -ssh" + LegacyRootPasswordOption(pw) + "root@" + ipText;
        RunPlan plan;
        std::string why, out, err;
        ErrCode code = qv::kProcessNotStarted;
        if (PlanRun(CutAtBreak(AnswerStep(prefix)), folder, true, &plan, &why))
            code = RunPlanned(plan, folder, kHostKeyStepMs, kToolOutputMax, &out, &err);
        if (DebOn(0))
            Debprintf("\nPipeExec plink: storing public key in registry returned %d, GetLastError = %d", code,
                      static_cast<int>(plat::GetLastError()));
        DeleteAnswerFile(folder);
    }

    // The caller's text, line by line (LF, CR and '&' separate), each line its
    // own program run; "exit" ends the text. One budget for all of them.
    std::vector<std::string> lines;
    {
        std::string current;
        for (const char* p = commandText;; ++p) {
            if (*p == 0 || *p == '\n' || *p == '\r' || *p == '&') {
                const size_t b = current.find_first_not_of(" \t");
                if (b != std::string::npos) lines.push_back(current.substr(b));
                current.clear();
                if (*p == 0) break;
            } else {
                current += *p;
            }
        }
    }
    ErrCode status = 0;
    std::string output;
    const uint64_t start = plat::GetTickCount64();
    for (const std::string& line : lines) {
        const std::vector<std::string> words = plat::SplitCommandLine(line);
        if (!words.empty() && EqualsNoCase(words[0], "exit")) break;
        const uint64_t spent = plat::GetTickCount64() - start;
        if (spent >= kPipeExecBudgetMs) {
            status = qv::kProcessTimeout;
            break;
        }
        RunPlan plan;
        std::string why, out, err;
        ErrCode code = qv::kProcessNotStarted;
        if (PlanRun(line, folder, false, &plan, &why))
            code = RunPlanned(plan, workDir, static_cast<uint32_t>(kPipeExecBudgetMs - spent), kPipeExecOutputMax, &out,
                              &err);
        output += out;
        output += err;
        if (output.size() > kPipeExecOutputMax) output.resize(kPipeExecOutputMax);
        Merge(status, code);
        if (code < 0) break;
    }
    DeleteFolderTree(folder, 1);

    // Every line break of the output becomes CR LF; then the passwords go.
    std::string text;
    for (size_t i = 0; i < output.size() && text.size() < kPipeExecOutputMax; ++i) {
        const char c = output[i];
        if (c == '\r' && i + 1 < output.size() && output[i + 1] == '\n') {
            text += "\r\n";
            ++i;
        } else if (c == '\r' || c == '\n' || c == '&') {
            text += "\r\n";
        } else {
            text += c;
        }
    }
    if (text.size() > kPipeExecOutputMax - 1) text.resize(kPipeExecOutputMax - 1);
    MaskPasswords(text, pw);
    if (DebOn(0)) Debprintf("\nPipeExec GetLastError = %d, szPrelAnswer: \n %s", 0, text.c_str());

    if (logFile && *logFile) {
        const int fd = open(logFile, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) {
            plat::AppendAndClose(fd, text.data(), text.size());
            const std::string viewer = plat::ProgramFor("Notepad.exe");
            if (viewer.empty() || !plat::StartDetached({viewer, logFile})) {
                if (DebOn(0)) Debprintf("\nPipeExec: no viewer (QVCON_VIEWER) shows %s", logFile);
            }
        }
    }
    if (DebOn(0)) Debprintf("\nPipeExec exits hRetAcc = %d", status);
    return LogErr(status, "PipeExec");
}

QVAPI ErrCode QvfPipeExec(const char* ipText, const char* commandText, const char* logFile) {
    return PipeExec(ipText, commandText, logFile, 9);
}
