// Marks a function whose real behaviour a later piece of work supplies: it
// does the least its callers rely on and says so once in the log.
#pragma once

void NotBuiltOnce(const char* function, bool* logged);
// Tests only: every call site logs its line again, as in a fresh process.
void ForgetNotBuiltLinesForTest();

#define QV_NOT_BUILT()                               \
    do {                                             \
        static bool qv_not_built_logged_ = false;    \
        NotBuiltOnce(__func__, &qv_not_built_logged_); \
    } while (0)
