// Opening the log at the first registration: the masks from the registry, the
// question about a previous log file, and the debug.msk switch.
#include <cstdio>
#include <cstring>

#include "diag/log_open.h"

#include "diag/debug_log.h"
#include "diag/registry_store.h"
#include "platform/dialog.h"
#include "platform/files.h"
#include "platform/format.h"
#include "diag/log_sink.h"

namespace {

// Texts of the string resources 109, 110 and 111; this build has no resource
// library of its own, so these are what the user sees.
constexpr const char kPrevLogText1[] = "A previous log file was found: ";
constexpr const char kPrevLogText2[] = " of size ";
constexpr const char kPrevLogText3[] =
    " bytes. Would you like to:\n1. Delete it and create a new one (Yes)\n2. Append the new log to the existing one "
    "(No)\n3. Stop logging (Cancel) ?";
constexpr unsigned kMbDefButton2 = 0x100;   // keeping the old log is the safe answer
constexpr unsigned kMbTaskModal = 0x2000;
constexpr size_t kMaskFileChars = 99;

// Set with LogStopped by a Cancel, cleared by every OpenLog; only the
// mask-file step reads it.
bool gCancelMark = false;

LogPlaceSource gPlaceSource = nullptr;

LogPlace CurrentPlace() {
    if (gPlaceSource) return gPlaceSource();
    return LogPlace{"", true, nullptr};
}

std::string InRepository(const char* name) { return plat::JoinPath(CurrentPlace().folder, name); }

// Every box the library shows reaches the log with the answer taken.
void LogDialog(const char* caption, const char* text, int answer) {
    if (DebOn(0)) Debprintf("\n[Dialog] %s: %s -> %d", caption, text, answer);
}
const bool kDialogLoggerSet = (plat::SetDialogLogger(LogDialog), true);

}  // namespace

uint32_t ParseDebugMaskText(const char* text, size_t len) {
    uint32_t mask = 0;
    if (!text) return 0;
    if (len > kMaskFileChars) len = kMaskFileChars;
    for (size_t i = 0; i < len; ++i) {
        char c = text[i];
        if (c == ' ') continue;
        if (c != '0' && c != '1') break;
        mask = (mask << 1) | static_cast<uint32_t>(c - '0');
    }
    return mask;
}

void OpenLog() {
    std::string path = InRepository("QvCon.log");
    uint32_t masks[kMaskCount] = {};
    bool any = false;
    for (int i = 0; i < kMaskCount; ++i) {
        ReadDebugDword(kMaskValueNames[i], &masks[i]);
        SetMaskByIndex(i, masks[i]);
        any = any || masks[i] != 0;
    }
    uint32_t toRam = 0;
    ReadDebugDword("toram", &toRam);
    SetToRam(toRam);
    SetToRamCrt(toRam);
    gCancelMark = false;
    if (!any || LogStopped()) return;

    uint64_t size = 0;
    if (plat::FileExists(path) && plat::FileSize(path, &size) && CurrentPlace().askAboutPrevious) {
        char text[1024];
        plat::Format(text, sizeof text, "%s\"%s\"%s%d%s", kPrevLogText1, path.c_str(), kPrevLogText2,
                     static_cast<int>(static_cast<uint32_t>(size)), kPrevLogText3);
        int answer = plat::MessageBox(CurrentPlace().owner, text, "Warning", plat::kMbYesNoCancel | kMbDefButton2 | kMbTaskModal);
        if (answer == plat::kIdYes) {
            plat::DeleteFile(path);
        } else if (answer == plat::kIdCancel) {
            for (int i = 0; i < kMaskCount; ++i) {
                SetMaskByIndex(i, 0);
                WriteDebugDword(kMaskValueNames[i], 0);
            }
            StopLog();
            gCancelMark = true;
            return;
        }
    }
    InitLogSink(path);
}

void ReadDebugMaskFile() {
    std::string file = InRepository("debug.msk");
    if (gCancelMark) {
        plat::DeleteFile(file);
        return;
    }
    // Only the first 99 characters count: a large file is never read whole.
    std::FILE* f = std::fopen(file.c_str(), "rbe");
    if (!f) return;
    char text[kMaskFileChars];
    size_t got = std::fread(text, 1, sizeof text, f);
    bool unreadable = std::ferror(f) != 0;   // e.g. a folder of that name
    std::fclose(f);
    if (unreadable) return;
    uint32_t mask = ParseDebugMaskText(text, got);
    SetDebugMask(mask);
    WriteDebugDword("qvcon", mask);
    if (mask == 0 || LogStopped()) return;
    std::string path = InRepository("QvCon.log");
    if (!LogIsOpen()) InitLogSink(path);
    char notice[512];
    plat::Format(notice, sizeof notice, "The logging was started and the log file will be available at: %s", path.c_str());
    plat::MessageBox(CurrentPlace().owner, notice, "Warning", plat::kMbOk);
}

void SetLogPlaceSource(LogPlaceSource source) { gPlaceSource = source; }

void ResetLogOpenForTest() { gCancelMark = false; }
