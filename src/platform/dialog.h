// Dialogs and message boxes never block here: each logs one line with its
// caption, text and the answer taken, and takes its default answer unless a
// test scripted another through the hook below.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "qvcon/types.h"

namespace plat {

// Answers, as on the original system.
constexpr int kIdOk = 1, kIdCancel = 2, kIdAbort = 3, kIdRetry = 4, kIdIgnore = 5, kIdYes = 6, kIdNo = 7;

// Box types (buttons) as on the original system.
constexpr unsigned kMbOk = 0x0, kMbOkCancel = 0x1, kMbYesNoCancel = 0x3, kMbYesNo = 0x4;

// A message box; the default answer is the first button's (OK or Yes), or
// the second's or third's when the type asks for it (MB_DEFBUTTON2 0x100,
// MB_DEFBUTTON3 0x200), as Enter would on the original system.
int MessageBox(HWND owner, const char* text, const char* caption, unsigned type);

// A dialog of the library's own resources, named by its template; returns the
// answer (the caller gives the default, e.g. the value of its default button).
int DialogBox(const char* name, const char* text, int defaultAnswer);

// Test hook: sees (caption or dialog name, text, default) and gives the answer.
using DialogScript = std::function<int(const std::string& caption, const std::string& text, int defaultAnswer)>;
void SetDialogScript(DialogScript script);   // empty function: default answers again

// A dialog whose answer carries values besides its button (the edit fields
// of a calibration dialog): values hold the dialog's defaults on entry and
// the answer's values on return. Without a script the defaults are taken.
using DialogValuesScript =
    std::function<int(const std::string& name, const std::string& text, int defaultAnswer, std::vector<int64_t>& values)>;
void SetDialogValuesScript(DialogValuesScript script);   // empty function: default answers again
int DialogBoxValues(const char* name, const char* text, int defaultAnswer, int64_t* values, size_t count);

// Where each box's caption, text and answer are logged; the log sets it.
using DialogLogger = void (*)(const char* caption, const char* text, int answer);
void SetDialogLogger(DialogLogger logger);

// Keyboard state: never pressed, unless a test says so.
bool KeyPressed(int virtualKey);             // 0x10 Shift, 0x11 Ctrl
void SetKeyPressed(int virtualKey, bool pressed);

}  // namespace plat
