// The camera's state: its variables (as wire value texts) and its memory.
// Not locked by itself; the network front end holds one mutex over it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "qvcam.h"

namespace qvcam::detail {

// One row of a model's variable table: the name and its initial value text
// (strings keep their double quotes, as on the wire).
struct VarRow {
    const char* name;
    const char* value;
};

// The variables a camera starts with: the rows common to every model, then
// the rows of the model (overriding common ones), then the identity of the
// config ("info.hwver", "info.swver", "info.serial", "info.name").
std::map<std::string, std::string> InitialVariables(const Config& config);

// The models that have a table of their own; any other model number gets
// the common rows only.
std::span<const uint32_t> ModelsWithTables();

class Model {
public:
    explicit Model(const Config& config);

    std::optional<std::string> Get(const std::string& name) const;
    void Set(const std::string& name, const std::string& valueText);
    void Remove(const std::string& name);
    // Every variable whose name starts with prefix + ".", in name order.
    std::map<std::string, std::string> Group(const std::string& prefix) const;

    // Integer value of a variable (atoi of its text), or fallback.
    int64_t Int(const std::string& name, int64_t fallback = 0) const;

private:
    std::map<std::string, std::string> vars_;
};

}  // namespace qvcam::detail
