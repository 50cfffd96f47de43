// Window handles: the hidden windows the library makes are entries of a table
// (tokens, no GUI behind them), so IsWindow can tell them from anything else.
#include "platform/window.h"

#include <mutex>
#include <unordered_set>

namespace plat {
namespace {

struct WindowTable {
    std::mutex lock;
    std::unordered_set<void*> live;
};

WindowTable& Windows() {
    static WindowTable* table = new WindowTable;   // outlives late callers at exit
    return *table;
}

// Each window is a distinct small allocation whose address is the handle.
struct WindowToken {
    unsigned style;
};

}  // namespace

HWND CreateHiddenWindow(const char* className, uint32_t style, HMODULE instance) {
    auto* token = new WindowToken{style};
    WindowTable& t = Windows();
    std::lock_guard guard(t.lock);
    t.live.insert(token);
    return token;
}

bool IsWindow(HWND window) {
    if (!window) return false;
    WindowTable& t = Windows();
    std::lock_guard guard(t.lock);
    return t.live.count(window) != 0;
}

bool DestroyWindow(HWND window) {
    if (!window) return false;
    WindowTable& t = Windows();
    {
        std::lock_guard guard(t.lock);
        if (t.live.erase(window) == 0) return false;
    }
    delete static_cast<WindowToken*>(window);
    return true;
}

}  // namespace plat
