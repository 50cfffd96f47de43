// The model catalogue as data: code sets, tables keyed by camera version and
// their one lookup rule (the first row that holds the code wins, a code no row
// holds takes the table's default).
#pragma once

#include <cstdint>
#include <span>

// A closed range of camera version codes; a single code converts to {c, c}.
struct CodeRange {
    uint32_t lo, hi;
    constexpr CodeRange(uint32_t code) : lo(code), hi(code) {}
    constexpr CodeRange(uint32_t first, uint32_t last) : lo(first), hi(last) {}
};
using CodeSet = std::span<const CodeRange>;

constexpr bool InCodeSet(CodeSet set, uint32_t code) {
    for (const CodeRange& r : set)
        if (code >= r.lo && code <= r.hi) return true;
    return false;
}

// One row of a table keyed by codes, and the table with its default.
template <typename V>
struct CodeRow {
    V value;
    CodeSet codes;
};
template <typename V>
struct CodeTable {
    std::span<const CodeRow<V>> rows;
    V otherwise;   // the "every other value" row
};

template <typename V>
constexpr const V& LookupCode(const CodeTable<V>& table, uint32_t code) {
    for (const CodeRow<V>& row : table.rows)
        if (InCodeSet(row.codes, code)) return row.value;
    return table.otherwise;
}

// A yes/no rule over codes: the listed codes, or every value except them.
struct CodeRule {
    bool everyValueExcept;
    CodeSet codes;
    constexpr bool Holds(uint32_t code) const { return InCodeSet(codes, code) != everyValueExcept; }
};

// ---- Families ----
enum class CameraFamily : uint8_t {
    NoCamera,        // code 0
    FireWire,
    J4Slice,
    J4MemoryUnit,
    J4Virtual,       // made by the library
    MultiHeadHost,   // head type kept in the camera record
    OlderEthernet,
    Eth2,            // second generation before Qv16
    Qv16,
    Streamer,
    Unknown,
};
extern const CodeTable<CameraFamily> kFamilyTable;

// ---- Supported lists, in the order clients see them ----
extern const std::span<const uint32_t> kBaseSupportedCodes;      // every client
extern const std::span<const uint32_t> kMakerAppSupportedCodes;  // the maker's own application
extern const std::span<const uint32_t> kFullListSupportedCodes;  // full list or debug option
extern const std::span<const uint32_t> kStreamerCodes;

// ---- Family predicates ----
extern const CodeRule kFireWireRule;
extern const CodeRule kJ4SliceRule;
extern const CodeRule kVamoRule;
extern const CodeRule kEth2Rule;
extern const CodeRule kQv16Rule;
extern const CodeRule kDoesCalibrationRule;
extern const CodeRule kSelector8003Rule;
extern const CodeRule kAuxModeExtraRule;
extern const CodeRule kPixelLeftAlignedRule;
extern const CodeRule kNoMagazineRule;   // models that never hold a magazine

// ---- Feature lists by feature selector ----
struct FeatureRow {
    uint32_t selector;
    CodeRule rule;
};
extern const std::span<const FeatureRow> kFeatureTable;

// ---- Small per-model tables ----
extern const CodeTable<uint32_t> kCrosstalkTable;        // 1/256 units
extern const CodeTable<const char*> kImageFormatTable;   // ImgFormats keywords
extern const CodeTable<uint32_t> kPelsPerMeterTable;
struct BaseEI {
    uint32_t mono, colour;
};
extern const CodeTable<BaseEI> kBaseEITable;

// Memory size in MB from the memory code m.
enum class MemRule : uint8_t {
    Shift128,         // 128 << m
    Shift256,
    Shift512,
    Shift1024,
    Shift768,         // three quarters of 1024 << m
    Shift384,         // three times 128 << m
    Shift2048,
    OneAndAHalf1024,  // 1024 << (6m / 4)
    CodeItself,       // m
    None,             // 0
};
extern const CodeTable<MemRule> kMemSizeTable;

// Analog defaults of the single-head words, in the order of kAnalogWords.
constexpr int kAnalogWordCount = 11;
struct AnalogDefaults {
    uint32_t value[kAnalogWordCount];
};
extern const uint32_t kAnalogWords[kAnalogWordCount];   // HardAdj word numbers
extern const CodeTable<AnalogDefaults> kAnalogTable;

extern const CodeRule kMicrosecondStampRule;   // models whose time stamps count in µs

struct VideoSystems {
    std::span<const uint32_t> codes;
};
extern const CodeTable<VideoSystems> kVideoSystemTable;

// ---- Sets of models that share a behaviour (the predicates of models.h) ----
extern const CodeRule kBinningModeRule;        // sensor modes are binning modes ("defc.bin")
extern const CodeRule kWideBinningRule;        // binning halves the width step too
extern const CodeRule kModeTimes16Rule;        // the record keeps the sensor mode times 16
extern const CodeRule kStreamerModeRule;       // streamers that name their modes like the 16x models
extern const CodeRule kSensorModeRule;         // models with selectable sensor modes
extern const CodeRule kEiPresetRule;           // models that keep exposure-index presets
extern const CodeRule kBatteryRule;            // models with a battery
extern const CodeRule kXNetRule;               // models with the XNet interface
extern const CodeRule kNoAuxIrigOutRule;       // aux ports without IRIG output
extern const CodeRule kNoRampRule;             // older models without the ramp, whatever the firmware
extern const CodeRule kNoAutoExposureRule;     // older models without auto exposure
extern const CodeRule kHalfClockRule;          // models with the half-clock option
extern const CodeRule kBitDepthKeptRule;       // memory depth not forced to 8 bits without Use16Bit
extern const CodeRule kFixedCapabilitiesRule;  // the defaults are the whole capability record
extern const CodeRule kDebugHiddenSimRule;     // not simulated under the debug option

extern const CodeTable<uint32_t> kPlatformTable;   // selector 4000's platform code
extern const CodeTable<uint32_t> kSimCfaTable;     // a simulated camera's colour filter code
// The port descriptors a simulated camera gets: the first set, the second
// (ports 3 and 5 missing), or none.
enum class SimPortSet : uint8_t { None, First, Second };
extern const CodeTable<SimPortSet> kSimPortTable;
struct SensorSize {
    uint32_t width, height;
};
extern const CodeTable<SensorSize> kFullSensorSizeTable;   // {0, 0}: the capability record's

// ---- Names ----
constexpr uint32_t kModelNameMax = 18;    // longest display name, characters
constexpr uint32_t kQvfwNameMax = 61;     // longest firmware package list, characters
struct NameRow {
    uint32_t code;
    const char* name;
};
extern const std::span<const NameRow> kModelNames;
extern const std::span<const NameRow> kQvfwNames;
