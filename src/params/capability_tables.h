// The per-model defaults of the capabilities record, as data.
#pragma once

#include <cstdint>

#include "params/model_tables.h"

// Sensor geometry: full size, the three width/height steps and kernsz.
struct Geometry {
    uint32_t xmax, ymax;
    uint32_t xinc, yinc, xinc_cam;
    uint32_t kernsz;
};
// Every catalogue model has a row; a code without one is unknown to the
// capabilities table and takes the defaults of model 4.
extern const std::span<const CodeRow<Geometry>> kGeometryRows;

// Readout timing and memory depths. The row of model 4 is completed by the
// firmware rule (fotps, expdead) when the record is filled.
struct Timing {
    uint32_t xblock, yblock;
    uint32_t pixps, rotps, fotps, lineps;
    uint32_t minfrate, expdead;
    uint32_t mdepths;
};
extern const std::span<const CodeRow<Timing>> kTimingRows;

extern const CodeTable<uint32_t> kFixedMaxCinesTable;   // 0: by caller version
extern const CodeTable<uint32_t> kMembppTable;
extern const CodeTable<uint32_t> kFramroundTable;
extern const CodeTable<uint32_t> kMaxHeadsTable;
extern const CodeTable<uint32_t> kPairwordTable;

// Models that store full sensor lines in camera memory.
extern const CodeRule kFullLineMemoryRule;

// The model whose row stands for codes the table does not know.
constexpr uint32_t kFallbackModel = 4;
