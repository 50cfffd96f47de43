// The constant tables of the model catalogue. Rows keep the documented order;
// codes are listed as the documents list them ({lo, hi} is a range).
#include "params/model_tables.h"

#include <string_view>

#include "core/model_numbers.h"

namespace {

constexpr uint32_t S1F4 = 0x400001F4, S1F6 = 0x400001F6, S1FE = 0x400001FE, S1FF = 0x400001FF;
constexpr uint32_t S208 = 0x40000208, S209 = 0x40000209, SBB9 = kStream3001CamVer;

// ---- Families: which generation and transport a code belongs to ----
constexpr CodeRange kNoCameraCodes[] = {0};
constexpr CodeRange kFireWireCodes[] = {{kFireWireCamVerFirst, kFireWireCamVerLast}};
constexpr CodeRange kJ4SliceCodes[] = {31, 32};
constexpr CodeRange kJ4MemoryCodes[] = {13};
constexpr CodeRange kJ4VirtualCodes[] = {kJ4VirtualCamVer};
constexpr CodeRange kMultiHeadCodes[] = {kMultiHeadHostCamVer};
constexpr CodeRange kOlderEthernetCodes[] = {7,  9,  10, 42, 43, 51, 52,  62,  72,  73,  81,
                                             82, 83, 84, 91, 95, 101, 650, 660, 802, 831, 1030};
constexpr CodeRange kEth2Codes[] = {120, 122, 125, 126, 127, 130, 131, 132, 133, 135};
constexpr CodeRange kQv16Codes[] = {2001,  2011,  2201,  2301,  2501,  3001,         4001,         {7001, 7004},
                                    {7011, 7014}, 7301,  7302,  7311,  7312,         7501,         7502,
                                    8001,  8002,  8011,  8012,  8013,  8021,         8031,         8032,
                                    12001, 12002, 13001, 16001, 16002, 16003,        25001,        30001,
                                    40001, 100002};
constexpr CodeRange kStreamerRanges[] = {S1F4, S1F6, S1FE, S1FF, S208, S209, SBB9};

constexpr CodeRow<CameraFamily> kFamilyRows[] = {
    {CameraFamily::NoCamera, kNoCameraCodes},       {CameraFamily::FireWire, kFireWireCodes},
    {CameraFamily::J4Slice, kJ4SliceCodes},         {CameraFamily::J4MemoryUnit, kJ4MemoryCodes},
    {CameraFamily::J4Virtual, kJ4VirtualCodes},     {CameraFamily::MultiHeadHost, kMultiHeadCodes},
    {CameraFamily::OlderEthernet, kOlderEthernetCodes}, {CameraFamily::Eth2, kEth2Codes},
    {CameraFamily::Qv16, kQv16Codes},               {CameraFamily::Streamer, kStreamerRanges},
};

// ---- Supported lists ----
constexpr uint32_t kBase[] = {4,     42,    43,    5,     51,    52,    7,     72,    73,     802,   81,
                              82,    83,    831,   84,    9,     91,    10,    120,   122,    7001,  7002,
                              7003,  7004,  7302,  125,   126,   127,   130,   7011,  7012,   7013,  7014,
                              7312,  7501,  7502,  135,   131,   133,   132,   650,   660,    8001,  8011,
                              8013,  8002,  8012,  8021,  8031,  8032,  16001, 25001, 16002,  16003, 30001,
                              100002, 12001, 12002, 13001, 4001, 39,    3001,  2001,  2501,   2011,  2201};
static_assert(std::size(kBase) == 66);
constexpr uint32_t kMakerApp[] = {6, 62, 31, 32, 13};
constexpr uint32_t kFullList[] = {95,   1030, 101,  7301, 7311, 2301, 40001,
                                  S1FF, S1FE, S208, S209, S1F4, S1F6, SBB9};
constexpr uint32_t kStreamers[] = {S1F4, S1F6, S1FE, S1FF, S208, S209, SBB9};

// ---- Family predicates ----
constexpr CodeRange kFireWirePred[] = {{kFireWireCamVerFirst, kFireWireCamVerLast}};
constexpr CodeRange kJ4SlicePred[] = {31, 32};
constexpr CodeRange kVamoPred[] = {{81, 84}, 802, 831};
constexpr CodeRange kNotEth2[] = {{4, 7}, 9,  10,       13, 31,  32,  42,  43,  51,   52,   62,   72,   73,   {81, 84},
                                  91,     95, 101,      650, 660, 802, 831, 1030, S1F4, S1F6, S1FE, S1FF, S208, S209,
                                  SBB9};
constexpr CodeRange kNotQv16[] = {0,   {4, 7}, 9,   10,  13,         31,         32,  39,  42,  43,  51,
                                  52,  62,     72,  73,  {81, 84},   91,         95,  101, 120, 122, {125, 127},
                                  {130, 133},  135, 650, 660,        802,        831, 1030};
constexpr CodeRange kNoOwnCalibration[] = {{4, 7}, 9, 10, 13, 31, 32, 42, 43, 51, 52, 62, 72, 73, 91, 95, 101, 310, 1030};
constexpr CodeRange kSel8003[] = {2001, 2011, 2201, 2301, 2501, 8001, 8002, 8011, 8012, 8013, 8021, 8031, 8032};
constexpr CodeRange kAuxModeExtra[] = {2001, 2201, 2301};
constexpr CodeRange kNotLeftAligned[] = {{4, 7}, 9,    42,   43,   51,   62,   72,  95,
                                         1030,   S1F4, S1F6, S1FE, S1FF, S208, S209, SBB9};
constexpr CodeRange kNoMagazine[] = {{4, 7},       9,            10,    13,    31,    32,    42,   43,   51,
                                     52,           62,           72,    73,    {81, 84}, 91,  95,   101,  310,
                                     802,          831,          1030,  2001,  2011,  2201,  2301, 2501, {7001, 7004},
                                     {7011, 7014}, 7301,         7302,  7311,  7312,  7501,  7502, 8001, 8002,
                                     {8011, 8013}, 8021,         8031,  8032,  12001, 12002, S1F4, S1F6, S1FE,
                                     S1FF,         S208,         S209,  SBB9};

// ---- Feature lists (codes in the documented order, one entry per code) ----
constexpr CodeRange kF8193[] = {650,   660,   39,    120,   122,   125,   126,   127,    130,   135,
                                131,   133,   132,   16001, 25001, 16002, 16003, 30001,  4001,  3001,
                                13001, 40001, 100002, S1FF, S1FE,  S208,  S209,  S1F4,   S1F6,  SBB9};
constexpr CodeRange kF8194[] = {135};
constexpr CodeRange kF8195[] = {39,   120,  122,  125,  126,  127,  130,  135,   131,  133,
                                132,  3001, 7001, 7002, 7003, 7004, 7301, 7302,  7011, 7012,
                                7013, 7014, 7311, 7312, 7501, 7502, 12001, 12002};
constexpr CodeRange kF8196[] = {650, 660, 135, 802, 4001};
constexpr CodeRange kF8202[] = {39, 3001, SBB9};
constexpr CodeRange kF8204[] = {650,  660,  802,  4001, 2001, 2501, 2011, 7501,
                                7502, S1FF, S1FE, S208, S209, S1F4, S1F6, SBB9};
constexpr CodeRange kF8209[] = {8001, 8011, 8013, 8002, 8012, 8021, 8031, 8032,  2001,  7001,
                                7002, 7003, 7004, 7301, 7302, 7011, 7012, 7013,  7014,  7311,
                                7312, 2501, 2011, 2201, 2301, 7501, 7502, 12001, 12002};
constexpr CodeRange kF8211[] = {16001, 25001, 16002, 16003, 13001, 30001, 40001, 100002};
constexpr CodeRange kF9002[] = {8001, 8011, 8013, 8002, 8012, 8021, 8031, 8032,
                                S1FF, S1FE, S208, S209, S1F4, S1F6, SBB9};

constexpr FeatureRow kFeatures[] = {
    {8193, {false, kF8193}}, {8194, {false, kF8194}}, {8195, {false, kF8195}},
    {8196, {true, kF8196}},  {8202, {true, kF8202}},  {8204, {true, kF8204}},
    {8209, {false, kF8209}}, {8211, {false, kF8211}}, {9002, {false, kF9002}},
};

// ---- Crosstalk coefficient, 1/256 units ----
constexpr CodeRange kCrosstalk32[] = {802,          120,          122,   {125, 127}, {130, 133}, 135,  2001,  2011,
                                      2201,         2301,         2501,  3001,       4001,       {7001, 7004},
                                      {7011, 7014}, 7301,         7302,  7311,       7312,       7501, 7502,  8001,
                                      8002,         {8011, 8013}, 8021,  8031,       8032,       12001, 12002, 13001,
                                      {16001, 16003}, 25001,      30001, 40001,      100002};
constexpr CodeRow<uint32_t> kCrosstalkRows[] = {{32, kCrosstalk32}};

// ---- Image-format keywords a model's firmware cannot report ----
constexpr CodeRange kFmt8R[] = {4, 5, 6, 13, 31, 32, 39, 51, 52, 62, 72, 310};
constexpr CodeRange kFmtP12R5[] = {7};
constexpr CodeRange kFmt16[] = {9,   10,  42,         43,         73,  {81, 84}, 91,  95,  101,
                                120, 122, {125, 127}, {130, 133}, 135, 650,      660, 831, 1030};
constexpr CodeRange kFmtP10[] = {802, 2001, 2011, 2201, 2301, 2501, 3001, 8001, 8002, {8011, 8013}, 8021, 8031, 8032};
constexpr CodeRow<const char*> kImageFormatRows[] = {
    {"8R", kFmt8R},
    {"8R P12R5", kFmtP12R5},
    {"8 8R 16 16R P16 P16R", kFmt16},
    {"8 8R P16 P16R P10", kFmtP10},
};

// ---- Sensor pixel density for bitmap headers ----
constexpr CodeRange kPels62500[] = {4, 5, 6, 51};
constexpr CodeRange kPels86956[] = {9, 10, 52, 91, 95, 101};
constexpr CodeRange kPels80000[] = {39, 650, 660, 13001, 30001};
constexpr CodeRange kPels50000[] = {120, 122, 125, 126, 127, {7001, 7004}, 7301, 7302, 8001, 8002, S209};
constexpr CodeRange kPels100000[] = {{130, 133}, 135,  2201, 2301, {7011, 7014}, 7311,
                                     7312,       {8011, 8013}, 8021, 8031, 8032, S208};
constexpr CodeRange kPels148148[] = {3001, 4001, 7501, 7502, S1F4, S1F6, SBB9};
constexpr CodeRange kPels181818[] = {802};
constexpr CodeRange kPels178571[] = {2001, S1FE};
constexpr CodeRange kPels208333[] = {2501};
constexpr CodeRange kPels89285[] = {2011, S1FF};
constexpr CodeRange kPels35714[] = {16001, 16002, 16003, 25001};
constexpr CodeRange kPels51546[] = {40001, 100002};
constexpr CodeRange kPels55555[] = {12001, 12002};
constexpr CodeRange kPels20000[] = {1030};
constexpr CodeRow<uint32_t> kPelsRows[] = {
    {62500, kPels62500},   {86956, kPels86956},   {80000, kPels80000},   {50000, kPels50000},
    {100000, kPels100000}, {148148, kPels148148}, {181818, kPels181818}, {178571, kPels178571},
    {208333, kPels208333}, {89285, kPels89285},   {35714, kPels35714},   {51546, kPels51546},
    {55555, kPels55555},   {20000, kPels20000},
};

// ---- Built-in base exposure index, mono and colour ----
constexpr CodeRange kEI4800[] = {7, 42, 43, 62, 72, 73, {81, 84}, 831};
constexpr CodeRange kEI2400[] = {9, 10, 51, 52, 91, 650, 660};
constexpr CodeRange kEI640[] = {802, 2001};
constexpr CodeRange kEI6400c2000[] = {120, 122, {125, 127}, {7001, 7004}, 7301, 7302, 8001, 8002, S209};
constexpr CodeRange kEI6400c1600[] = {{130, 133}, {7011, 7014}, 7311, 7312};
constexpr CodeRange kEI1600c1600[] = {135};
constexpr CodeRange kEI800[] = {4001, 7501, 7502};
constexpr CodeRange kEI5000c1250[] = {{8011, 8013}, 8021, 8031, 8032};
constexpr CodeRange kEI25000[] = {12001, 12002, 13001, {16001, 16003}, 25001, 30001, 40001, 100002};
constexpr CodeRange kEI1600c400[] = {2501};
constexpr CodeRange kEI2560[] = {2011, 2201, 2301};
constexpr CodeRange kEI16000[] = {S1FF};
constexpr CodeRange kEI2500[] = {S1FE};
constexpr CodeRange kEI6400c1250[] = {S208};
constexpr CodeRange kEI5000c640[] = {S1F4, S1F6};
constexpr CodeRow<BaseEI> kBaseEIRows[] = {
    {{4800, 1200}, kEI4800},      {{2400, 600}, kEI2400},       {{640, 400}, kEI640},
    {{6400, 2000}, kEI6400c2000}, {{6400, 1600}, kEI6400c1600}, {{1600, 1600}, kEI1600c1600},
    {{800, 200}, kEI800},         {{5000, 1250}, kEI5000c1250}, {{25000, 5000}, kEI25000},
    {{1600, 400}, kEI1600c400},   {{2560, 1600}, kEI2560},      {{16000, 16000}, kEI16000},
    {{2500, 640}, kEI2500},       {{6400, 1250}, kEI6400c1250}, {{5000, 640}, kEI5000c640},
};

// ---- Camera memory size rule by model ----
constexpr CodeRange kMem128[] = {4};
constexpr CodeRange kMem256[] = {42, 43};
constexpr CodeRange kMem512[] = {5, 6, 62};
constexpr CodeRange kMem1024[] = {7,    8,    39,   51,   72,           73,           120,   122,  {125, 127},
                                  {130, 133}, 135, 650,  660,          3001,         4001,  {7001, 7004},
                                  {7011, 7014}, 7301, 7302, 7311,      7312,         7501,  7502, 12001, 12002};
constexpr CodeRange kMem768[] = {9, 10, 52, 91, 95};
constexpr CodeRange kMem384[] = {{81, 84}, 802,  831,  1030,         2001, 2011, 2201, 2301,
                                 2501,     8001, 8002, {8011, 8013}, 8021, 8031, 8032};
constexpr CodeRange kMem2048[] = {13001, {16001, 16003}, 25001, 30001, 40001, 100002};
constexpr CodeRange kMem101[] = {101};
constexpr CodeRange kMemItself[] = {13, 31, 32, 310};
constexpr CodeRow<MemRule> kMemRows[] = {
    {MemRule::Shift128, kMem128},   {MemRule::Shift256, kMem256},   {MemRule::Shift512, kMem512},
    {MemRule::Shift1024, kMem1024}, {MemRule::Shift768, kMem768},   {MemRule::Shift384, kMem384},
    {MemRule::Shift2048, kMem2048}, {MemRule::OneAndAHalf1024, kMem101}, {MemRule::CodeItself, kMemItself},
};

// ---- Analog defaults: "hw.vpix", "hw.dcblack", "hw.bbias", "hw.tbias",
// "hw.brbias", "hw.trbias", "hw.vpixl", "hw.vmemh", "hw.vmeml", "hw.vresh",
// "hw.vresds" ----
constexpr CodeRange kAnalog9[] = {9, 10, 52, 91, 95, 101};
constexpr CodeRange kAnalog51[] = {51};
constexpr CodeRange kAnalog650[] = {650, 660};
constexpr CodeRow<AnalogDefaults> kAnalogRows[] = {
    {{{2300, 0, 950, 1100, 950, 950, 1300, 3200, 2400, 3200, 2500}}, kAnalog9},
    {{{0, 0, 2300, 2300, 2300, 2300, 0, 5800, 4400, 5300, 4700}}, kAnalog51},
    {{{3300, 0, 1500, 1500, 1500, 1500, 1300, 3200, 2400, 4300, 3600}}, kAnalog650},
};
constexpr AnalogDefaults kAnalogDefault = {{3000, 0, 2500, 2500, 2500, 2500, 2000, 4100, 3500, 4200, 3300}};

// ---- Models whose time stamps count in microseconds ----
constexpr CodeRange kMicrosecondStamps[] = {{4, 7}, 9,  10,  13,  31,  32,  39,  42,  43,   51,  52, 62,
                                            72,     73, {81, 84}, 91, 95, 101, 310, 650, 660, 802, 831, 1030,
                                            3001};

// ---- Video systems a model offers when its firmware cannot list them ----
constexpr uint32_t kVideo2[] = {0, 1};
constexpr uint32_t kVideo16[] = {4, 12, 5, 20, 28, 21, 36, 44, 68, 76, 69, 52, 60, 53, 84, 92};
constexpr uint32_t kVideo12[] = {5, 12, 76, 69, 28, 21, 36, 44, 60, 53, 84, 92};
constexpr uint32_t kVideo8[] = {5, 12, 53, 60, 69, 76, 84, 92};
constexpr uint32_t kVideo18[] = {0, 1, 4, 12, 5, 20, 28, 21, 36, 44, 68, 76, 69, 52, 60, 53, 84, 92};
constexpr CodeRange kVideo2Codes[] = {{4, 7}, 9, 13, 31, 32, 42, 43, 51, 62, 72, {81, 84}, 95, 310, 802, 831,
                                      8001,   8002, 8011, 8012, 8013};
constexpr CodeRange kVideo16Codes[] = {135,  650,  660,  {7001, 7004}, {7011, 7014}, 7301,  7302,
                                       7311, 7312, 7501, 7502,         12001,        12002};
constexpr CodeRange kVideo12Codes[] = {3001, 4001};
constexpr CodeRange kVideo8Codes[] = {2001, 2011, 2201, 2301, 2501, 8021};
constexpr CodeRange kVideoNoneCodes[] = {8031, 8032};
constexpr CodeRow<VideoSystems> kVideoRows[] = {
    {{kVideo2}, kVideo2Codes},   {{kVideo16}, kVideo16Codes},          {{kVideo12}, kVideo12Codes},
    {{kVideo8}, kVideo8Codes},   {{std::span<const uint32_t>{}}, kVideoNoneCodes},
};

// ---- Display names: every supported code and the J4 virtual camera ----
constexpr NameRow kModelNameRows[] = {
    {4, "QV-F4"},
    {5, "QV-F5"},
    {6, "QV-F6 Quad"},
    {7, "QV-E7"},
    {9, "QV-E9"},
    {10, "QV-E10"},
    {13, "QV-J4 Memory Unit"},
    {31, "QV-J4 Slice"},
    {32, "QV-J4 Slice HS"},
    {39, "QV-Multihead"},
    {42, "QV-E42"},
    {43, "QV-E43"},
    {51, "QV-E51"},
    {52, "QV-E52"},
    {62, "QV-E62 Quad"},
    {72, "QV-E72"},
    {73, "QV-E73"},
    {81, "Vamo 81"},
    {82, "Vamo 82"},
    {83, "Vamo 83"},
    {84, "Vamo 84"},
    {91, "QV-E91"},
    {95, "QV-E95 HD"},
    {101, "QV-E101"},
    {120, "QV-X120"},
    {122, "QV-X122"},
    {125, "QV-X125"},
    {126, "QV-X126"},
    {127, "QV-X127"},
    {130, "QV-X130"},
    {131, "QV-X131"},
    {132, "QV-X132"},
    {133, "QV-X133"},
    {135, "QV-X135"},
    {310, "QV-J4 System"},
    {650, "QV-E650 4K"},
    {660, "QV-E660"},
    {802, "Vamo 802"},
    {831, "Vamo 831"},
    {1030, "QV-E1030 Micro"},
    {2001, "QV16-2001"},
    {2011, "QV16-2011"},
    {2201, "QV16-2201 HD"},
    {2301, "QV16-2301 HD"},
    {2501, "QV16-2501"},
    {3001, "QV16-3001 4K"},
    {4001, "QV16-4001 4K"},
    {7001, "QV16-7001"},
    {7002, "QV16-7002"},
    {7003, "QV16-7003"},
    {7004, "QV16-7004"},
    {7011, "QV16-7011"},
    {7012, "QV16-7012"},
    {7013, "QV16-7013"},
    {7014, "QV16-7014"},
    {7301, "QV16-7301"},
    {7302, "QV16-7302"},
    {7311, "QV16-7311"},
    {7312, "QV16-7312"},
    {7501, "QV16-7501 4K"},
    {7502, "QV16-7502 4K"},
    {8001, "QV16-8001"},
    {8002, "QV16-8002"},
    {8011, "QV16-8011"},
    {8012, "QV16-8012"},
    {8013, "QV16-8013"},
    {8021, "QV16-8021"},
    {8031, "QV16-8031"},
    {8032, "QV16-8032"},
    {12001, "QV16-12001"},
    {12002, "QV16-12002"},
    {13001, "QV16-13001"},
    {16001, "QV16-16001"},
    {16002, "QV16-16002"},
    {16003, "QV16-16003"},
    {25001, "QV16-25001"},
    {30001, "QV16-30001"},
    {40001, "QV16-40001"},
    {100002, "QV16-100002"},
    {S1F4, "QV-Stream 500"},
    {S1F6, "QV-Stream 502"},
    {S1FE, "QV-Stream 510"},
    {S1FF, "QV-Stream 511"},
    {S208, "QV-Stream 520"},
    {S209, "QV-Stream 521"},
    {SBB9, "QV-Stream 3001"},
};
static_assert(std::size(kModelNameRows) == 86);

// ---- Firmware package base names of the models that take packages ----
constexpr NameRow kQvfwNameRows[] = {
    {39, "qvmh39"},
    {2001, "qv16_2001"},
    {2011, "qv16_2011"},
    {2201, "qv16_2201, qv16_2201_hd"},
    {2301, "qv16_2301, qv16_2201_hd"},
    {2501, "qv16_2501"},
    {3001, "qv16_3001"},
    {4001, "qv16_4001"},
    {7001, "qv16_7001"},
    {7002, "qv16_7001"},
    {7003, "qv16_7001"},
    {7004, "qv16_7001"},
    {7011, "qv16_7011"},
    {7012, "qv16_7011"},
    {7013, "qv16_7011"},
    {7014, "qv16_7011"},
    {7301, "qv16_7301"},
    {7302, "qv16_7301"},
    {7311, "qv16_7311"},
    {7312, "qv16_7311"},
    {7501, "qv16_7501, qv16_7501_sensor"},
    {7502, "qv16_7501, qv16_7501_sensor"},
    {8001, "qv16_8001"},
    {8002, "qv16_8001"},
    {8011, "qv16_8011"},
    {8012, "qv16_8011"},
    {8013, "qv16_8013"},
    {8021, "qv16_8021"},
    {8031, "qv16_8031"},
    {8032, "qv16_8031"},
    {12001, "qv16_12001, qv16_12001_sensor"},
    {12002, "qv16_12001, qv16_12001_sensor"},
    {13001, "qv16_13001, qv16_13001_sensor"},
    {16001, "qv16_16001"},
    {16002, "qv16_16001"},
    {16003, "qv16_16001"},
    {25001, "qv16_25001"},
    {30001, "qv16_30001, qv16_30001_sensor"},
    {40001, "qv16_40001, qv16_40001_sensor, qv16_40001_lowexp, qv16_io"},
    {100002, "qv16_100002, qv16_40001_sensor, qv16_io"},
    {S1F4, "qvstream_500"},
    {S1F6, "qvstream_500"},
    {S1FE, "qvstream_510"},
    {S1FF, "qvstream_510"},
    {S208, "qvstream_520"},
    {S209, "qvstream_520"},
};
static_assert(std::size(kQvfwNameRows) == 46);

// ---- Sets of models that share a behaviour outside the tables above ----
constexpr CodeRange kBinningModes[] = {12001, 12002, 13001, 40001, 100002};
constexpr CodeRange kWideBinning[] = {40001, 100002};
constexpr CodeRange kModeTimes16[] = {4001, 7501, 7502};
constexpr CodeRange kStreamerModes[] = {S1F4, S1F6};
constexpr CodeRange kSensorModes[] = {4001, 7501, 7502, 12001, 12002, 13001, 30001, 40001, 100002};
constexpr CodeRange kEiPresets[] = {4001, 7501, 7502, 30001};
constexpr CodeRange kBattery[] = {2001, 2501};
constexpr CodeRange kXNet[] = {4001,  {7001, 7004}, {7011, 7014}, 7301,  7302,  7311,  7312,  7501,  7502,
                               12001, 12002,        13001,        16001, 16003, 25001, 30001, 40001, 100002};
constexpr CodeRange kNoAuxIrigOut[] = {81, 82};
constexpr CodeRange kNoRamp[] = {39, 31, 32, 13, 650, 660, 4,  42, 43,  5,    51, 52, 6, 62, 7,
                                 72, 73, 802, 81, 82, 83, 831, 84, 1030, 9, 91, 95, 10, 101, 8001};
constexpr CodeRange kNoAutoExposure[] = {135, 650, 660};
constexpr CodeRange kHalfClock[] = {91, 10, 52};
constexpr CodeRange kBitDepthKept[] = {7, 72, 73};
constexpr CodeRange kFixedCapabilities[] = {3001, SBB9};
constexpr CodeRange kDebugHiddenSim[] = {101, 1030};

// ---- Colour filter of a simulated camera made without one ----
constexpr CodeRange kSimCfa1[] = {4, 5, 51};
constexpr CodeRange kSimCfa2[] = {6};
constexpr CodeRange kSimCfa4[] = {650, 660};
constexpr CodeRange kSimCfa5[] = {2201, 2301};
constexpr CodeRow<uint32_t> kSimCfaRows[] = {{1, kSimCfa1}, {2, kSimCfa2}, {4, kSimCfa4}, {5, kSimCfa5}};

// ---- The I/O ports of a simulated camera ----
constexpr CodeRange kSimPortsFirst[] = {7001, 7003, 7011, 7013, 7301, 7311, 7501, 12001, 13001, 30001, 40001, 100002};
constexpr CodeRange kSimPortsSecond[] = {7002, 7004, 7012, 7014, 7302, 7312, 7502, 12002};
constexpr CodeRow<SimPortSet> kSimPortRows[] = {{SimPortSet::First, kSimPortsFirst},
                                                {SimPortSet::Second, kSimPortsSecond}};

// ---- Platform code of selector 4000 ----
constexpr CodeRange kPlatform0[] = {31, 32};
constexpr CodeRange kPlatform1[] = {{kFireWireCamVerFirst, kFireWireCamVerLast}};
constexpr CodeRange kPlatform2[] = {7, 9, 42, 43, 51, 62, 72, {81, 84}, 831};
constexpr CodeRow<uint32_t> kPlatformRows[] = {{0, kPlatform0}, {1, kPlatform1}, {2, kPlatform2}};

// ---- Full sensor size of the models whose sensor modes change the size
// they report ----
constexpr CodeRange kSize2048x1952[] = {30001, 13001};
constexpr CodeRange kSize1280x960[] = {12001, 12002};
constexpr CodeRange kSize1280x800[] = {40001, 100002};
constexpr CodeRange kSize4096x2304[] = {{kStreamerCamVerBase + 1, 0xFFFFFFFFu}};
constexpr CodeRow<SensorSize> kFullSensorSizeRows[] = {
    {{2048, 1952}, kSize2048x1952},
    {{1280, 960}, kSize1280x960},
    {{1280, 800}, kSize1280x800},
    {{4096, 2304}, kSize4096x2304},
};

constexpr bool NamesFit(std::span<const NameRow> rows, size_t max) {
    for (const NameRow& r : rows)
        if (std::string_view(r.name).size() > max) return false;
    return true;
}
static_assert(NamesFit(kModelNameRows, kModelNameMax), "a display name is longer than callers' buffers");
static_assert(NamesFit(kQvfwNameRows, kQvfwNameMax), "a firmware name list is longer than callers' buffers");

}  // namespace

const CodeTable<CameraFamily> kFamilyTable = {kFamilyRows, CameraFamily::Unknown};

const std::span<const uint32_t> kBaseSupportedCodes = kBase;
const std::span<const uint32_t> kMakerAppSupportedCodes = kMakerApp;
const std::span<const uint32_t> kFullListSupportedCodes = kFullList;
const std::span<const uint32_t> kStreamerCodes = kStreamers;

const CodeRule kFireWireRule = {false, kFireWirePred};
const CodeRule kJ4SliceRule = {false, kJ4SlicePred};
const CodeRule kVamoRule = {false, kVamoPred};
const CodeRule kEth2Rule = {true, kNotEth2};
const CodeRule kQv16Rule = {true, kNotQv16};
const CodeRule kDoesCalibrationRule = {true, kNoOwnCalibration};
const CodeRule kSelector8003Rule = {false, kSel8003};
const CodeRule kAuxModeExtraRule = {false, kAuxModeExtra};
const CodeRule kPixelLeftAlignedRule = {true, kNotLeftAligned};
const CodeRule kNoMagazineRule = {false, kNoMagazine};

const std::span<const FeatureRow> kFeatureTable = kFeatures;

const CodeTable<uint32_t> kCrosstalkTable = {kCrosstalkRows, 64};
const CodeTable<const char*> kImageFormatTable = {kImageFormatRows, "8 8R P16 P16R P10 P12L"};
const CodeTable<uint32_t> kPelsPerMeterTable = {kPelsRows, 45454};
const CodeTable<BaseEI> kBaseEITable = {kBaseEIRows, {0, 0}};
const CodeTable<MemRule> kMemSizeTable = {kMemRows, MemRule::None};

const uint32_t kAnalogWords[kAnalogWordCount] = {145, 146, 147, 148, 149, 150, 151, 153, 154, 155, 156};
const CodeTable<AnalogDefaults> kAnalogTable = {kAnalogRows, kAnalogDefault};

const CodeRule kMicrosecondStampRule = {false, kMicrosecondStamps};

const CodeTable<VideoSystems> kVideoSystemTable = {kVideoRows, {kVideo18}};

const CodeRule kBinningModeRule = {false, kBinningModes};
const CodeRule kWideBinningRule = {false, kWideBinning};
const CodeRule kModeTimes16Rule = {false, kModeTimes16};
const CodeRule kStreamerModeRule = {false, kStreamerModes};
const CodeRule kSensorModeRule = {false, kSensorModes};
const CodeRule kEiPresetRule = {false, kEiPresets};
const CodeRule kBatteryRule = {false, kBattery};
const CodeRule kXNetRule = {false, kXNet};
const CodeRule kNoAuxIrigOutRule = {false, kNoAuxIrigOut};
const CodeRule kNoRampRule = {false, kNoRamp};
const CodeRule kNoAutoExposureRule = {false, kNoAutoExposure};
const CodeRule kHalfClockRule = {false, kHalfClock};
const CodeRule kBitDepthKeptRule = {false, kBitDepthKept};
const CodeRule kFixedCapabilitiesRule = {false, kFixedCapabilities};
const CodeRule kDebugHiddenSimRule = {false, kDebugHiddenSim};

const CodeTable<uint32_t> kPlatformTable = {kPlatformRows, 3};
const CodeTable<uint32_t> kSimCfaTable = {kSimCfaRows, 3};
const CodeTable<SimPortSet> kSimPortTable = {kSimPortRows, SimPortSet::None};
const CodeTable<SensorSize> kFullSensorSizeTable = {kFullSensorSizeRows, {0, 0}};

const std::span<const NameRow> kModelNames = kModelNameRows;
const std::span<const NameRow> kQvfwNames = kQvfwNameRows;
