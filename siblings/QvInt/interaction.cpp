// Progress message windows and the user-interrupt query. This stand-in runs
// without a desktop: a progress "window" is a small record that follows the
// progress, so callers can move and close it as they would a real one.
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "QvInt.h"

namespace {

struct ProgressWindow {
    uint32_t magic = 0x50725767;   // tells a live window from freed memory
    std::mutex lock;
    std::string text;
    uint32_t total = 0;
    uint32_t current = 0;
};

ProgressWindow* AsWindow(void* p) {
    auto* w = static_cast<ProgressWindow*>(p);
    return (w && w->magic == 0x50725767) ? w : nullptr;
}

}  // namespace

extern "C" {

void* QvfDisplayProgressMessage(void* ownerWindow, const char* text) {
    auto* w = new (std::nothrow) ProgressWindow;
    if (w && text) w->text.assign(text, strnlen(text, 1024));
    return w;
}

void QvfProgressUpdate(void* window, uint32_t total, uint32_t current) {
    if (ProgressWindow* w = AsWindow(window)) {
        std::lock_guard<std::mutex> g(w->lock);
        w->total = total;
        w->current = current;
    }
}

void QvfCloseMessage(void* window) {
    if (ProgressWindow* w = AsWindow(window)) {
        w->magic = 0;
        delete w;
    }
}

// No keyboard to watch without a desktop: nothing ever asks for an interrupt.
int32_t QvfUserInterrupt(void) { return 0; }

}  // extern "C"
