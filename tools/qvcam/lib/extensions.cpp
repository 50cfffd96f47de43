/*
 * Keeps the tables behind the extension points: feature files append to them during static
 * initialization, and later lookups walk them in the order of registration. Each table is a
 * function-local static, built on first use, so registering works whichever file is initialized
 * first. One non-recursive mutex guards them all. Read hooks and scene makers run after it is
 * released, but the applies predicates and set rewrites run under it and must not call back into
 * these functions.
 */
#include "extensions.h"

#include <mutex>
#include <vector>

namespace qvcam::detail {
namespace {

struct StockSet {
    bool (*applies)(uint32_t model);
    // A view, not a copy: the array handed in must live as long as the table, as a namespace-scope
    // constexpr array does.
    std::span<const VarRow> rows;
};

// Filled by the feature files while the program loads, read afterwards.
std::vector<CommandRow>& Commands() {
    static std::vector<CommandRow> rows;
    return rows;
}
std::vector<StockSet>& StockSets() {
    static std::vector<StockSet> sets;
    return sets;
}
std::mutex& Lock() {
    static std::mutex m;
    return m;
}

}  // namespace

void AddCommands(std::span<const CommandRow> rows) {
    std::lock_guard guard(Lock());
    for (const CommandRow& row : rows) {
        bool known = false;
        // Rows added earlier in this same call are compared too. "wupdate" comes from two files,
        // and the one initialized first keeps it.
        for (const CommandRow& have : Commands()) known = known || have.verb == row.verb;
        if (!known) Commands().push_back(row);
    }
}

CommandHandler FindCommand(std::string_view verb) {
    std::lock_guard guard(Lock());
    for (const CommandRow& row : Commands())
        if (row.verb == verb) return row.handler;
    return nullptr;
}

void AddStockVars(bool (*applies)(uint32_t model), std::span<const VarRow> rows) {
    std::lock_guard guard(Lock());
    StockSets().push_back({applies, rows});
}

void ApplyStockVars(uint32_t model, std::map<std::string, std::string>& vars) {
    std::lock_guard guard(Lock());
    // A later set overwrites an earlier one's value for the same name, and whatever vars already
    // held.
    for (const StockSet& set : StockSets())
        if (!set.applies || set.applies(model))
            for (const VarRow& row : set.rows) vars[row.name] = row.value;
}

std::vector<StockSet>& CineSets() {
    static std::vector<StockSet> sets;
    return sets;
}

void AddCineVars(bool (*applies)(uint32_t model), std::span<const VarRow> rows) {
    std::lock_guard guard(Lock());
    CineSets().push_back({applies, rows});
}

void ApplyCineVars(uint32_t model, const std::string& prefix, std::map<std::string, std::string>& vars) {
    std::lock_guard guard(Lock());
    for (const StockSet& set : CineSets()) {
        if (set.applies && !set.applies(model)) continue;
        for (const VarRow& row : set.rows) {
            std::string value = row.value;
            // With prefix "c1.", a row {"mode", "@cam.mode"} stores the value of "cam.mode" under
            // "c1.mode"; a name not in vars gives an empty string.
            if (!value.empty() && value[0] == '@') {
                auto it = vars.find(value.substr(1));
                value = it == vars.end() ? std::string() : it->second;
            }
            vars[prefix + row.name] = value;
        }
    }
}

std::vector<std::string (*)(const std::string&)>& SetRewrites() {
    static std::vector<std::string (*)(const std::string&)> rewrites;
    return rewrites;
}

void AddSetRewrite(std::string (*rewrite)(const std::string& name)) {
    std::lock_guard guard(Lock());
    SetRewrites().push_back(rewrite);
}

std::string RewriteSetName(const std::string& name) {
    std::lock_guard guard(Lock());
    std::string out = name;
    // Rewrites chain: each gets the name the one before it returned.
    for (auto* rewrite : SetRewrites()) out = rewrite(out);
    return out;
}

std::vector<ReadHookRow>& ReadHooks() {
    static std::vector<ReadHookRow> rows;
    return rows;
}

void AddReadHooks(std::span<const ReadHookRow> rows) {
    std::lock_guard guard(Lock());
    ReadHooks().insert(ReadHooks().end(), rows.begin(), rows.end());
}

void RunReadHook(CameraState& state, std::string_view name) {
    void (*refresh)(CameraState&) = nullptr;
    {
        std::lock_guard guard(Lock());
        // No early exit, so the last hook added for a name wins, unlike commands.
        for (const ReadHookRow& row : ReadHooks())
            if (row.name == name) refresh = row.refresh;
    }
    if (refresh) refresh(state);
}

std::vector<SceneMaker>& SceneMakers() {
    static std::vector<SceneMaker> makers;
    return makers;
}

void AddImageScenes(std::span<const SceneMaker> makers) {
    std::lock_guard guard(Lock());
    SceneMakers().insert(SceneMakers().end(), makers.begin(), makers.end());
}

std::shared_ptr<const ImageScene> MakeImageScene(CameraState& state, const ImageSpec& spec) {
    std::vector<SceneMaker> makers;
    {
        std::lock_guard guard(Lock());
        // Copied so that makers run without the lock and may use the other tables.
        makers = SceneMakers();
    }
    for (SceneMaker make : makers)
        if (auto scene = make(state, spec)) return scene;
    return nullptr;
}

}  // namespace qvcam::detail
