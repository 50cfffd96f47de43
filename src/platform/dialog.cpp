// Dialogs and message boxes that never block: the library has no user in
// front of it here. Each logs one line and takes its default answer, unless a
// test scripted another. The keyboard is never pressed unless a test says so.
#include "platform/dialog.h"

#include <atomic>
#include <mutex>


namespace plat {
namespace {

std::mutex gScriptLock;
DialogScript& Script() {
    static DialogScript* script = new DialogScript;   // usable by late callers at exit
    return *script;
}

std::atomic<bool> gKeys[256];

// The buttons of each box type, in the order they appear.
struct ButtonRow {
    unsigned type;
    int buttons[3];
    int count;
};
constexpr ButtonRow kButtons[] = {
    {0x0, {kIdOk}, 1},                          // MB_OK
    {0x1, {kIdOk, kIdCancel}, 2},               // MB_OKCANCEL
    {0x2, {kIdAbort, kIdRetry, kIdIgnore}, 3},  // MB_ABORTRETRYIGNORE
    {0x3, {kIdYes, kIdNo, kIdCancel}, 3},       // MB_YESNOCANCEL
    {0x4, {kIdYes, kIdNo}, 2},                  // MB_YESNO
    {0x5, {kIdRetry, kIdCancel}, 2},            // MB_RETRYCANCEL
    {0x6, {kIdCancel, 10, 11}, 3},              // MB_CANCELTRYCONTINUE: Cancel, Try Again, Continue
};

int DefaultAnswer(unsigned type) {
    const unsigned buttons = type & 0xF;
    const unsigned defButton = (type >> 8) & 0xF;   // MB_DEFBUTTON2 0x100, MB_DEFBUTTON3 0x200
    for (const ButtonRow& row : kButtons)
        if (row.type == buttons) return row.buttons[static_cast<int>(defButton) < row.count ? defButton : 0];
    return kIdOk;
}

// The scripted answer, or the default. The script runs outside the lock so
// that it may itself show a box.
std::atomic<DialogLogger> gLogger{nullptr};

int Answer(const char* caption, const char* text, int defaultAnswer) {
    DialogScript script;
    {
        std::lock_guard guard(gScriptLock);
        script = Script();
    }
    const int answer = script ? script(caption ? caption : "", text ? text : "", defaultAnswer) : defaultAnswer;
    if (DialogLogger logger = gLogger.load()) logger(caption ? caption : "", text ? text : "", answer);
    return answer;
}

}  // namespace

int MessageBox(HWND owner, const char* text, const char* caption, unsigned type) {
    return Answer(caption, text, DefaultAnswer(type));
}

int DialogBox(const char* name, const char* text, int defaultAnswer) { return Answer(name, text, defaultAnswer); }

namespace {
DialogValuesScript& ValuesScript() {
    static DialogValuesScript* script = new DialogValuesScript;
    return *script;
}
}  // namespace

int DialogBoxValues(const char* name, const char* text, int defaultAnswer, int64_t* values, size_t count) {
    DialogValuesScript script;
    {
        std::lock_guard guard(gScriptLock);
        script = ValuesScript();
    }
    int answer = defaultAnswer;
    if (script && values) {
        std::vector<int64_t> v(values, values + count);
        answer = script(name ? name : "", text ? text : "", defaultAnswer, v);
        for (size_t i = 0; i < count && i < v.size(); ++i) values[i] = v[i];
    }
    if (DialogLogger logger = gLogger.load()) logger(name ? name : "", text ? text : "", answer);
    return answer;
}

void SetDialogValuesScript(DialogValuesScript script) {
    std::lock_guard guard(gScriptLock);
    ValuesScript() = std::move(script);
}

void SetDialogScript(DialogScript script) {
    std::lock_guard guard(gScriptLock);
    Script() = std::move(script);
}

bool KeyPressed(int virtualKey) {
    return virtualKey >= 0 && virtualKey < 256 && gKeys[virtualKey].load(std::memory_order_relaxed);
}

void SetKeyPressed(int virtualKey, bool pressed) {
    if (virtualKey >= 0 && virtualKey < 256) gKeys[virtualKey].store(pressed, std::memory_order_relaxed);
}

void SetDialogLogger(DialogLogger logger) { gLogger.store(logger); }

}  // namespace plat
