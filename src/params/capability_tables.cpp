// The constant tables behind the model defaults of the capabilities record.
#include "params/capability_tables.h"

namespace {

// Holds the per-model constants that QvfFillCapabilities copies into a capabilities record, along
// with the rule MemImWidthForImDim consults. Each row pairs a value with a list of model codes,
// and the definitions at the end publish the rows as spans, tables with a default, and one rule.
// Geometry and timing are separate tables keyed by the same codes, so a new model needs an entry
// in both: without a geometry row it is treated as model 4, and without a timing row it takes the
// first timing row.
constexpr uint32_t S1F4 = 0x400001F4, S1F6 = 0x400001F6, S1FE = 0x400001FE, S1FF = 0x400001FF;
// Bit 30 keeps these codes apart from the plain decimal ones. Without it SBB9 would equal 3001, a
// different model with its own rows.
constexpr uint32_t S208 = 0x40000208, S209 = 0x40000209, SBB9 = 0x40000BB9;

// ---- Sensor geometry of every catalogue model ----
constexpr CodeRange kG1030[] = {1030};
// Two separate codes, not a span from 42 to 83; the codes in between, such as 43 and 51, have rows
// of their own. A span is written with inner braces, as in {4, 6}.
constexpr CodeRange kG42[] = {42, 83};
// This row must stay, because unknown codes are resolved to it. Its increments equal the 512 x 512
// frame, so any width from 1 to 512 rounds to 512.
constexpr CodeRange kG4[] = {4};
constexpr CodeRange kG82[] = {82};
constexpr CodeRange kG1FF[] = {S1FF};
constexpr CodeRange kG2011[] = {2011};
constexpr CodeRange kG81[] = {81};
constexpr CodeRange kG2501[] = {2501};
constexpr CodeRange kG43[] = {43, 84, 831};
constexpr CodeRange kG7[] = {7};
// The first of these rows where xinc and xinc_cam differ, 16 against 32. Width rounding uses
// xinc_cam, so a width of 100 becomes 128 here but 112 on model 7.
constexpr CodeRange kG32[] = {32};
constexpr CodeRange kG72[] = {72, 73};
// xinc is 16 but xinc_cam is 128, so a width of 1000 becomes 1024.
constexpr CodeRange kG120[] = {120, 122, 125, 126, 127};
constexpr CodeRange kG8001[] = {8001, 8002};
constexpr CodeRange kG7001[] = {7001, 7002, 7003, 7004, 7301, 7302};
constexpr CodeRange kG209[] = {S209};
constexpr CodeRange kG16001[] = {16001, 16002, 16003, 25001};
constexpr CodeRange kG40001[] = {40001, 100002};
constexpr CodeRange kG52[] = {52};
constexpr CodeRange kG51[] = {51};
constexpr CodeRange kG62[] = {62};
// As with model 4, the increments cover the whole frame, here 1024 x 1024.
constexpr CodeRange kG5[] = {5, 6};
constexpr CodeRange kG12001[] = {12001, 12002};
constexpr CodeRange kG1FE[] = {S1FE};
constexpr CodeRange kG2001[] = {2001};
constexpr CodeRange kG8013[] = {8013};
constexpr CodeRange kG9[] = {9};
constexpr CodeRange kG91[] = {91};
constexpr CodeRange kG95[] = {95};
constexpr CodeRange kG2201[] = {2201, 2301};
// Width rounding and memory width part ways on this model: an image 1000 wide is rounded to 1008
// by its xinc_cam of 16, yet occupies 2048 in memory because 802 is in kFullLineMemory.
constexpr CodeRange kG802[] = {802};
constexpr CodeRange kG8011[] = {8011, 8021};
// Differs from the 8011 row only in yinc, 8 instead of 4.
constexpr CodeRange kG8012[] = {8012};
constexpr CodeRange kG30001[] = {30001};
constexpr CodeRange kG13001[] = {13001};
constexpr CodeRange kG131[] = {131, 132, 133, 135};
// Differs from the 131 row only in xinc, 32 instead of 16. The timing rows of the two groups
// differ in the same way, in xblock.
constexpr CodeRange kG130[] = {130};
constexpr CodeRange kG8031[] = {8031, 8032};
constexpr CodeRange kG208[] = {S208};
constexpr CodeRange kG7011[] = {7011, 7012, 7013, 7014, 7311, 7312};
// xinc_cam equals xmax here, so any width from 1 to 2048 rounds to the full 2048.
constexpr CodeRange kG39[] = {39, 660};
constexpr CodeRange kG13[] = {13, 31, 310};
// Differs from the 13 row only in kernsz, 48 instead of 32.
constexpr CodeRange kG10[] = {10, 101};
constexpr CodeRange kG1F4[] = {S1F4, S1F6, SBB9};
// xinc_cam is half of xmax, which leaves two rounded widths: 2048 and 4096.
constexpr CodeRange kG3001[] = {3001, 4001, 7501, 7502};
constexpr CodeRange kG650[] = {650};

// {xmax, ymax, xinc, yinc, xinc_cam, kernsz}
constexpr CodeRow<Geometry> kGeometry[] = {
    {{128, 128, 16, 8, 16, 8}, kG1030},
    {{512, 512, 16, 8, 16, 16}, kG42},
    {{512, 512, 512, 512, 512, 1}, kG4},
    {{640, 480, 16, 8, 16, 16}, kG82},
    {{640, 480, 64, 1, 64, 256}, kG1FF},
    {{640, 480, 64, 16, 64, 24}, kG2011},
    {{640, 480, 160, 120, 160, 16}, kG81},
    {{768, 600, 128, 8, 128, 24}, kG2501},
    {{800, 600, 16, 8, 16, 16}, kG43},
    {{800, 600, 16, 8, 16, 64}, kG7},
    {{800, 600, 16, 8, 32, 32}, kG32},
    {{800, 600, 16, 8, 32, 64}, kG72},
    {{1280, 800, 16, 8, 128, 64}, kG120},
    {{1280, 800, 64, 8, 64, 24}, kG8001},
    {{1280, 800, 64, 8, 64, 64}, kG7001},
    {{1280, 800, 128, 4, 128, 256}, kG209},
    {{1280, 800, 128, 16, 128, 128}, kG16001},
    {{1280, 800, 256, 32, 256, 256}, kG40001},
    {{1152, 896, 16, 8, 96, 48}, kG52},
    {{1024, 1024, 16, 4, 64, 64}, kG51},
    {{1024, 1024, 32, 16, 32, 32}, kG62},
    {{1024, 1024, 1024, 1024, 1024, 1}, kG5},
    {{1280, 960, 80, 12, 80, 128}, kG12001},
    {{1280, 1024, 64, 1, 64, 256}, kG1FE},
    {{1280, 1024, 64, 8, 64, 24}, kG2001},
    {{1280, 1280, 64, 4, 64, 64}, kG8013},
    {{1632, 1200, 16, 8, 48, 48}, kG9},
    {{1632, 1200, 16, 8, 96, 48}, kG91},
    {{1920, 1080, 16, 4, 48, 48}, kG95},
    {{1920, 1080, 1920, 4, 1920, 24}, kG2201},
    {{2048, 1088, 16, 2, 16, 8}, kG802},
    {{1920, 1200, 64, 4, 64, 64}, kG8011},
    {{1920, 1200, 64, 8, 64, 64}, kG8012},
    {{2048, 1952, 128, 8, 128, 144}, kG30001},
    {{2048, 1952, 256, 8, 256, 144}, kG13001},
    {{2560, 1600, 16, 4, 256, 64}, kG131},
    {{2560, 1600, 32, 4, 256, 64}, kG130},
    {{2560, 1600, 64, 8, 64, 64}, kG8031},
    {{2560, 1600, 128, 4, 128, 256}, kG208},
    {{2560, 1600, 128, 8, 128, 64}, kG7011},
    {{2048, 2048, 16, 8, 2048, 64}, kG39},
    {{2400, 1800, 16, 8, 96, 32}, kG13},
    {{2400, 1800, 16, 8, 96, 48}, kG10},
    {{4096, 2304, 128, 4, 128, 256}, kG1F4},
    {{4096, 2304, 2048, 4, 2048, 64}, kG3001},
    {{4096, 2440, 16, 8, 2048, 64}, kG650},
};

// ---- Readout timing and memory depths ----
constexpr CodeRange kT4[] = {4};
// The values repeat model 4's, but the firmware adjustment of fotps and expdead in
// QvfFillCapabilities is tied to model 4 and does not reach these codes.
constexpr CodeRange kT5[] = {5, 6};
constexpr CodeRange kT7[] = {7};
// The mdepths of 21760 is 0x5500, with bits 8, 10, 12 and 14 set, one for each pixel depth. It is
// the largest mask in the table and still below the 32768 at which FoldMdepths starts to change
// values.
constexpr CodeRange kT650[] = {650};
constexpr CodeRange kT660[] = {39, 660};
constexpr CodeRange kT130[] = {130};
constexpr CodeRange kT131[] = {131, 132, 133, 135};
constexpr CodeRange kT120[] = {120, 122, 125, 126, 127};
constexpr CodeRange kT7011[] = {7011};
constexpr CodeRange kT7012[] = {7012, 7013, 7014, 7311, 7312};
constexpr CodeRange kT7001[] = {7001, 7002, 7003, 7004, 7301, 7302};
constexpr CodeRange kT2201[] = {2201};
constexpr CodeRange kT2301[] = {2301};
constexpr CodeRange kT16001[] = {16001};
constexpr CodeRange kT16002[] = {16002, 16003, 25001};
// This row and the one for 100002 are the only ones with a non-zero lineps; their rotps is 0.
constexpr CodeRange kT40001[] = {40001};
constexpr CodeRange kT100002[] = {100002};
constexpr CodeRange kT208[] = {S208};
// A pixps of 100 works out to 10000 MHz, which is why the clock functions return 64-bit values.
constexpr CodeRange kTStreamers[] = {S1F4, S1F6, S1FE, S1FF, S209, SBB9};
constexpr CodeRange kT2001[] = {2001, 2011, 2501};
constexpr CodeRange kT3001[] = {3001, 4001, 7501, 7502};
constexpr CodeRange kT8001[] = {8001, 8002};
constexpr CodeRange kT8011[] = {8011, 8012, 8013, 8021, 8031, 8032};
constexpr CodeRange kT12001[] = {12001, 12002};
constexpr CodeRange kT13001[] = {13001, 30001};
constexpr CodeRange kT802[] = {802};
constexpr CodeRange kTVamo[] = {81, 82, 83, 84, 831};
// The mask of 4352 is 0x1100, which has bits 8 and 12 set.
constexpr CodeRange kT14Bit[] = {9, 10, 52, 91, 95, 101};
constexpr CodeRange kTOlder[] = {42, 43, 51, 62, 72, 73};
constexpr CodeRange kT1030[] = {1030};
constexpr CodeRange kTJ4[] = {13, 31, 32, 310};

// {xblock, yblock, pixps, rotps, fotps, lineps, minfrate, expdead, mdepths}
constexpr CodeRow<Timing> kTiming[] = {
    {{8, 2, 50000, 400000, 7000000, 0, 20, 10, 256}, kT4},
    {{8, 2, 50000, 400000, 7000000, 0, 20, 10, 256}, kT5},
    {{8, 8, 25000, 200000, 5000000, 0, 10, 20, 4096}, kT7},
    {{16, 2, 20833, 416667, 5749915, 0, 4, 24, 21760}, kT650},
    {{16, 2, 20833, 416667, 5749915, 0, 4, 24, 21760}, kT660},
    {{32, 4, 17857, 160713, 640713, 0, 24, 660, 4352}, kT130},
    {{16, 4, 17857, 160713, 640713, 0, 24, 660, 4352}, kT131},
    {{16, 8, 20000, 200000, 1000000, 0, 24, 600, 4352}, kT120},
    {{32, 4, 17857, 249998, 1910699, 0, 24, 1677, 4096}, kT7011},
    {{32, 4, 17857, 249998, 1910699, 0, 24, 1677, 4096}, kT7012},
    {{32, 8, 14286, 200000, 1500000, 0, 24, 1500, 4096}, kT7001},
    {{8, 4, 12500, 100000, 6850000, 0, 50, 62, 1024}, kT2201},
    {{8, 4, 12500, 100000, 6850000, 0, 50, 62, 1024}, kT2301},
    {{32, 16, 23809, 280000, 440000, 0, 100, 460, 4096}, kT16001},
    {{32, 16, 23809, 280000, 440000, 0, 100, 460, 4096}, kT16002},
    {{24, 32, 9523, 0, 47615, 523765, 100, 266, 4096}, kT40001},
    {{24, 32, 9523, 0, 47615, 523765, 100, 266, 4096}, kT100002},
    {{1, 1, 100, 0, 1, 0, 30, 5000, 4352}, kT208},
    {{1, 1, 100, 0, 1, 0, 30, 5000, 4352}, kTStreamers},
    {{8, 8, 12500, 150000, 2000000, 0, 50, 300, 1024}, kT2001},
    {{32, 4, 10000, 200000, 2000000, 0, 24, 1000, 21760}, kT3001},
    {{16, 8, 15625, 150000, 1000000, 0, 24, 500, 4352}, kT8001},
    {{16, 4, 12500, 150000, 1000000, 0, 24, 500, 4352}, kT8011},
    {{16, 4, 11111, 100000, 600000, 0, 100, 300, 4096}, kT12001},
    {{32, 8, 10417, 100000, 800000, 0, 100, 400, 4096}, kT13001},
    {{16, 2, 20000, 200000, 2000000, 0, 10, 100, 1024}, kT802},
    {{8, 8, 25000, 200000, 5000000, 0, 10, 20, 256}, kTVamo},
    {{16, 8, 25000, 200000, 5000000, 0, 10, 20, 4352}, kT14Bit},
    {{8, 8, 25000, 200000, 5000000, 0, 10, 20, 256}, kTOlder},
    {{4, 4, 50000, 200000, 2000000, 0, 10, 20, 4096}, kT1030},
    {{16, 8, 25000, 200000, 5000000, 0, 10, 20, 4352}, kTJ4},
};

// ---- Rules that hold across the model rows ----
constexpr CodeRange kMaxCines2[] = {{4, 6}, 81, S1F4, S1F6, S1FE, S1FF, S208, S209, SBB9};
constexpr CodeRange kMaxCines5[] = {82, 83, 84, 802, 831};
// Codes in neither list look up as 0, which makes QvfFillCapabilities choose by caller version
// instead. A row with the value 0 would therefore count as no entry.
constexpr CodeRow<uint32_t> kMaxCinesRows[] = {{2, kMaxCines2}, {5, kMaxCines5}};

constexpr CodeRange kMembpp16[] = {39, 650, 660, 3001, 4001, 7501, 7502};
constexpr CodeRange kMembpp12[] = {7};
// Models outside both lists get the table's default of 8.
constexpr CodeRow<uint32_t> kMembppRows[] = {{16, kMembpp16}, {12, kMembpp12}};

constexpr CodeRange kFramround1[] = {{4, 6}};
constexpr CodeRange kFramround128[] = {802};
// Neither 192 nor the 24 below is a power of two, so rounding by framround needs a real division,
// not a bit mask.
constexpr CodeRange kFramround192[] = {1030};
constexpr CodeRange kFramround24[] = {8012};
constexpr CodeRow<uint32_t> kFramroundRows[] = {
    {1, kFramround1}, {128, kFramround128}, {192, kFramround192}, {24, kFramround24}};

constexpr CodeRange kFourHeads[] = {6, 62};
constexpr CodeRow<uint32_t> kMaxHeadsRows[] = {{4, kFourHeads}};

// No code is in both pair lists, so the order of the two rows does not matter. Codes in neither,
// such as 4 and 802, take the default 0x00010001.
constexpr CodeRange kPair22[] = {5,     6,     51,    12001, 12002, 13001, 16001, 16002, 16003, 25001, 30001,
                                 40001, 100002, S1F4, S1F6,  S1FE,  S1FF,  S208,  S209,  SBB9};
constexpr CodeRange kPair21[] = {7,          32,           42,           43,   62,   72,   73,   {81, 84},
                                 120,        122,          {125, 127},   {130, 133}, 135, 831, 1030,
                                 {7001, 7004}, {7011, 7014}, 7301,       7302, 7311, 7312, 8001, 8002,
                                 {8011, 8013}, 8021,       8031,         8032};
constexpr CodeRow<uint32_t> kPairwordRows[] = {{0x00020002, kPair22}, {0x00020001, kPair21}};

// 3001 shares its geometry row with 4001 but is not listed: an image 1000 wide takes 2048 in
// memory on 3001 and 4096 on 4001. Model 39 is not listed either, but its xinc_cam already rounds
// to the full line.
constexpr CodeRange kFullLineMemory[] = {650, 660, 802, 2001, 2011, 2201, 2301, 2501, 4001, 7501, 7502};

}  // namespace

// The span takes its length from the array, so an added row is picked up without a count to
// update.
const std::span<const CodeRow<Geometry>> kGeometryRows = kGeometry;
// Row order matters at the front: TimingOf returns the first row for codes it cannot find, so
// model 4's must stay there.
const std::span<const CodeRow<Timing>> kTimingRows = kTiming;

const CodeTable<uint32_t> kFixedMaxCinesTable = {kMaxCinesRows, 0};
const CodeTable<uint32_t> kMembppTable = {kMembppRows, 8};
const CodeTable<uint32_t> kFramroundTable = {kFramroundRows, 64};
const CodeTable<uint32_t> kMaxHeadsTable = {kMaxHeadsRows, 0};
const CodeTable<uint32_t> kPairwordTable = {kPairwordRows, 0x00010001};

const CodeRule kFullLineMemoryRule = {false, kFullLineMemory};
