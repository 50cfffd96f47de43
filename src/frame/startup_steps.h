// Start-up and shut-down as constant tables of steps run by one runner. A row
// says which step it is, when it runs, what it does and what becomes of its
// code; the trace and the injected codes of the start-up trace follow the
// rows by their names, so a table's order is the order the trace shows.
#pragma once

#include <cstddef>
#include <type_traits>

#include "core/status_codes.h"
#include "diag/debug_log.h"
#include "frame/startup_trace.h"

// What becomes of a step's code.
enum class StepCode {
    kMerged,            // joins the status; the step is recorded once it ran
    kMergedAndLogged,   // as kMerged, and any code but success is logged under the step's name
    kLoggedOnly,        // the step logs its own failure; the status keeps out of it
    kNone,              // the step has no code; it is recorded before it runs
    kOwnSteps,          // the step records and merges its own parts, as loops
                        // and parts that answer one by one need
};

// `Run` holds what the steps of one start-up or one shut-down share; its
// `status` gathers the merged codes.
template <class Run>
struct StepRow {
    StepName name;
    bool (*gate)(const Run&);   // the step runs only when this answers true; null: always
    ErrCode (*work)(Run&);
    StepCode code;
};

inline constexpr std::nullptr_t kAlways = nullptr;

// Runs the rows in order and returns the status they merged.
template <class Run, size_t N>
ErrCode RunSteps(const StepRow<Run> (&rows)[N], Run& run) {
    for (const StepRow<Run>& row : rows) {
        if (row.gate && !row.gate(run)) continue;
        switch (row.code) {
        case StepCode::kMerged:
            Merge(run.status, StepResult(row.name, row.work(run)));
            break;
        case StepCode::kMergedAndLogged:
            Merge(run.status, LogErr(StepResult(row.name, row.work(run)), row.name.Text()));
            break;
        case StepCode::kLoggedOnly:
            StepResult(row.name, row.work(run));
            break;
        case StepCode::kNone:
            TraceStep(row.name);
            row.work(run);
            break;
        case StepCode::kOwnSteps:
            row.work(run);
            break;
        }
    }
    return run.status;
}

// A row's work that is one call taking nothing; what the call answers is the
// step's code, a call that answers nothing has none.
template <auto Fn, class Run>
ErrCode Call(Run&) {
    if constexpr (std::is_void_v<decltype(Fn())>) {
        Fn();
        return qv::kOk;
    } else {
        return static_cast<ErrCode>(Fn());
    }
}
