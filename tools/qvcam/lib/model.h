// The camera's state: its variables (as wire value texts), its cine
// partitions and its flash memory. Not locked by itself; the network front
// end holds one mutex over it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qvcam.h"

namespace qvcam::detail {

// One row of a variable table: the name and its initial value text
// (strings keep their double quotes, as on the wire).
struct VarRow {
    const char* name;
    const char* value;
};

// The models that have a table of their own; any other model number gets
// the rows of its generation only.
std::span<const uint32_t> ModelsWithTables();
bool IsQv16Model(uint32_t model);

// Bytes of the flat flash address space (area x 8,192 + offset).
inline constexpr uint32_t kFlashBytes = 16u << 20;
// Cines kept in non-volatile memory: their settings are "fc0." .. "fc3.".
inline constexpr uint32_t kFlashCines = 4;

class Model {
public:
    explicit Model(const Config& config);

    uint32_t Version() const { return version_; }
    bool Qv16() const { return IsQv16Model(version_); }

    // Variables. "c-1." names the cine being recorded (the active one, else
    // the preview cine 0).
    std::optional<std::string> Get(const std::string& name) const;
    void Set(const std::string& name, const std::string& valueText);
    void Remove(const std::string& name);
    // Every variable whose name starts with prefix + ".", keyed by the rest.
    std::map<std::string, std::string> Group(const std::string& prefix) const;
    int64_t Int(const std::string& name, int64_t fallback = 0) const;
    // Counts the changes of what images are made from (sizes, bit depths,
    // partitions, deleted cines): cached images older than a change go.
    uint64_t ImageChanges() const { return imageChanges_; }

    // Cine memory: cines 1..Partitions(); cine 0 is the preview.
    uint32_t Partitions() const { return partitions_; }
    uint32_t MaxCines() const;
    // Divides the memory into count partitions; every cine is emptied, its
    // settings taken from the preview cine. False for a count out of range.
    bool Partition(uint32_t count);
    bool DeleteCine(uint32_t cine);
    bool Stored(int cine) const;
    // The "cstats" reply body: "c0 : {...}, c1 : {...}, ..., cN : {INV }".
    std::string CineStates() const;
    // The width and height of a cine ("c%d.res"), 0 x 0 when unknown.
    bool CineRes(int cine, uint32_t* width, uint32_t* height) const;

    // Flash memory, unwritten bytes 0xFF.
    bool FlashWrite(uint32_t address, const std::string& bytes);
    std::optional<std::string> FlashRead(uint32_t address, uint32_t length) const;

private:
    std::string Resolve(const std::string& name) const;
    void FillCine(const std::string& key, bool stored);

    uint32_t version_;
    uint32_t partitions_ = 1;
    uint64_t imageChanges_ = 0;
    std::map<std::string, std::string> vars_;
    std::vector<uint8_t> flash_;
};

}  // namespace qvcam::detail
