#include "model.h"

#include <cstdlib>

namespace qvcam::detail {
namespace {

// Variables every model answers.
constexpr VarRow kCommonRows[] = {
    {"info.features", "\"\""},
    {"info.model", "\"Quorvan\""},
    {"info.cfa", "3"},
    {"info.maxcines", "16"},
};

// A Qv16 camera of the current generation.
constexpr VarRow kModel16001Rows[] = {
    {"info.model", "\"Quorvan 16001\""},
};

// An older Ethernet model: its settings live under "hw." names.
constexpr VarRow kModel7Rows[] = {
    {"info.model", "\"Quorvan 7\""},
};

struct ModelTable {
    uint32_t model;
    std::span<const VarRow> rows;
};

constexpr ModelTable kModels[] = {
    {16001, kModel16001Rows},
    {7, kModel7Rows},
};

constexpr uint32_t kModelNumbers[] = {16001, 7};

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

std::span<const uint32_t> ModelsWithTables() { return kModelNumbers; }

std::map<std::string, std::string> InitialVariables(const Config& config) {
    std::map<std::string, std::string> vars;
    for (const VarRow& row : kCommonRows) vars[row.name] = row.value;
    for (const ModelTable& table : kModels)
        if (table.model == config.model)
            for (const VarRow& row : table.rows) vars[row.name] = row.value;
    vars["info.hwver"] = std::to_string(config.model);
    vars["info.swver"] = std::to_string(config.firmware);
    vars["info.serial"] = std::to_string(config.serial);
    vars["info.name"] = Quoted(config.name);
    return vars;
}

Model::Model(const Config& config) : vars_(InitialVariables(config)) {}

std::optional<std::string> Model::Get(const std::string& name) const {
    auto it = vars_.find(name);
    if (it == vars_.end()) return std::nullopt;
    return it->second;
}

void Model::Set(const std::string& name, const std::string& valueText) { vars_[name] = valueText; }

void Model::Remove(const std::string& name) { vars_.erase(name); }

std::map<std::string, std::string> Model::Group(const std::string& prefix) const {
    std::map<std::string, std::string> out;
    const std::string start = prefix + ".";
    for (auto it = vars_.lower_bound(start); it != vars_.end(); ++it) {
        if (it->first.compare(0, start.size(), start) != 0) break;
        out.insert(*it);
    }
    return out;
}

int64_t Model::Int(const std::string& name, int64_t fallback) const {
    auto it = vars_.find(name);
    if (it == vars_.end()) return fallback;
    return std::strtoll(it->second.c_str(), nullptr, 10);
}

}  // namespace qvcam::detail
