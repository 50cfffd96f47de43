// The constant tables of the resolution and frame-rate rules.
#include <string_view>

#include "params/limits.h"

namespace {

constexpr uint32_t S1F4 = 0x400001F4, S1F6 = 0x400001F6, S1FE = 0x400001FE, S1FF = 0x400001FF;
constexpr uint32_t S208 = 0x40000208, S209 = 0x40000209, SBB9 = 0x40000BB9;

// ---- CAR flag and ADC bits by head model ----
constexpr CodeRange kCar0Adc8[] = {4, 5, 6, 81};
constexpr CodeRange kCar1Adc8[] = {9, 42, 43, 51, 62, 72, 95};
constexpr CodeRange kCar1Adc14[] = {10, 31, 32, 39, 52, 73, 91, 101, 310, 650, 660};
constexpr CodeRange kCar1Adc10[] = {82, 802};
constexpr CodeRange kCar0Adc12[] = {S1F4, S1F6, S208, S209, SBB9};
constexpr CodeRange kCar0Adc10[] = {S1FE, S1FF};
constexpr CodeRow<CarAdc> kCarAdcRows[] = {
    {{0, 8}, kCar0Adc8},   {{1, 8}, kCar1Adc8},   {{1, 14}, kCar1Adc14},
    {{1, 10}, kCar1Adc10}, {{0, 12}, kCar0Adc12}, {{0, 10}, kCar0Adc10},
};

// ---- How each head model's resolution list is made ----
constexpr CodeRange kRes4[] = {4};
constexpr CodeRange kRes5[] = {5, 6};
constexpr CodeRange kRes81[] = {81};
constexpr CodeRange kResMinStep[] = {2001,         2011, 2201, 2301, 2501,  {7001, 7004}, {7011, 7014}, 7301, 7302,
                                     7311,         7312, 12001, 12002, 13001, 30001,       40001,        100002};
constexpr CodeRange kResXinc16[] = {3001, 4001, 7501, 7502};
constexpr CodeRange kResXinc8[] = {S1F4, S1F6, S1FE, S1FF, S208, S209, SBB9};
constexpr CodeRange kRes128x16[] = {{16001, 16003}, 25001};
constexpr CodeRange kRes64x8[] = {8001, 8002, {8011, 8013}, 8021, 8031, 8032};
constexpr CodeRange kRes16x8[] = {39, 650, 660};
constexpr CodeRange kRes32x8[] = {7,   42,  43,         72,         73,  82,  83,  84,  120,
                                  122, {125, 127},     {130, 133}, 135, 802, 831, 1030};
constexpr CodeRange kRes48x8[] = {9, 31};
constexpr CodeRange kRes96x8[] = {10, 52, 91, 101};
constexpr CodeRange kRes32x32[] = {32};
constexpr CodeRange kRes64x32[] = {51};
constexpr CodeRange kRes64x64[] = {62};
constexpr CodeRange kRes48x4[] = {95};
constexpr CodeRow<ResListRule> kResListRows[] = {
    {{ResListKind::FireWire512, 0, 0}, kRes4},
    {{ResListKind::FireWire1024, 0, 0}, kRes5},
    {{ResListKind::Model81, 0, 0}, kRes81},
    {{ResListKind::CarMinStep, 0, 0}, kResMinStep},
    {{ResListKind::CarMinXinc, 0, 16}, kResXinc16},
    {{ResListKind::CarMinXinc, 0, 8}, kResXinc8},
    {{ResListKind::CarMinFixed, 128, 16}, kRes128x16},
    {{ResListKind::CarMinFixed, 64, 8}, kRes64x8},
    {{ResListKind::CarMinFixed, 16, 8}, kRes16x8},
    {{ResListKind::CarMinFixed, 32, 8}, kRes32x8},
    {{ResListKind::CarMinFixed, 48, 8}, kRes48x8},
    {{ResListKind::CarMinFixed, 96, 8}, kRes96x8},
    {{ResListKind::CarMinFixed, 32, 32}, kRes32x32},
    {{ResListKind::CarMinFixed, 64, 32}, kRes64x32},
    {{ResListKind::CarMinFixed, 64, 64}, kRes64x64},
    {{ResListKind::CarMinFixed, 48, 4}, kRes48x4},
};

// ---- Standard lists, written as "WxH WxH ..." and parsed at compile time ----
constexpr uint32_t ParseNumber(std::string_view text, size_t& pos) {
    uint32_t v = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') v = v * 10 + (text[pos++] - '0');
    return v;
}

// Exactly 16 "WxH" pairs separated by single blanks, or the build fails.
constexpr StandardList ParseList(std::string_view text) {
    StandardList list{};
    size_t pos = 0;
    for (uint32_t i = 0; i < kStandardListSize; i++) {
        const uint32_t w = ParseNumber(text, pos);
        if (pos >= text.size() || text[pos] != 'x') throw "a resolution needs the form WxH";
        pos++;
        const uint32_t h = ParseNumber(text, pos);
        if (w == 0 || h == 0) throw "a resolution needs a width and a height";
        list[i] = {static_cast<int32_t>(w), static_cast<int32_t>(h)};
        if (i + 1 < kStandardListSize) {
            if (pos >= text.size() || text[pos] != ' ') throw "a list needs 16 resolutions";
            pos++;
        }
    }
    if (pos != text.size()) throw "a list holds 16 resolutions, no more";
    return list;
}

constexpr StandardList kL7 = ParseList(
    "800x600 640x480 512x384 320x240 512x512 512x256 512x128 512x64 256x512 256x256 256x128 256x64 128x128 "
    "128x64 64x64 32x32");
constexpr StandardList kL9 = ParseList(
    "1632x1200 1600x1200 1440x1080 1440x720 1280x720 1152x1152 960x720 960x480 768x768 768x576 576x576 576x288 "
    "480x480 192x192 96x96 48x8");
constexpr StandardList kL10 = ParseList(
    "2400x1800 1600x1200 1920x1080 1440x1440 1280x720 1152x1152 960x720 960x480 768x768 768x576 576x576 576x288 "
    "480x480 192x192 96x96 96x32");
constexpr StandardList kL39 = ParseList(
    "2048x2048 2048x1536 2048x1024 1920x1200 1920x1080 1280x720 1024x1024 1024x768 1024x512 800x600 720x576 "
    "720x480 640x480 512x512 320x240 2048x8");
constexpr StandardList kL42 = ParseList(
    "512x512 512x384 320x240 256x192 160x120 512x256 512x128 512x64 256x512 256x256 256x128 256x64 128x128 128x64 "
    "64x64 32x32");
constexpr StandardList kL51 = ParseList(
    "1024x1024 1024x768 1024x512 768x768 768x512 768x384 640x480 512x512 512x384 512x256 256x256 256x128 256x32 "
    "128x128 64x64 64x32");
constexpr StandardList kL52 = ParseList(
    "1152x896 1152x720 1024x512 768x768 768x512 768x384 640x480 512x512 512x384 512x256 256x256 256x128 256x32 "
    "128x128 96x64 96x8");
constexpr StandardList kL62 = ParseList(
    "1024x1024 1024x768 640x480 512x384 320x240 1024x512 1024x256 1024x128 512x1024 512x512 512x256 512x128 "
    "256x256 256x128 128x128 64x64");
constexpr StandardList kL82 = ParseList(
    "640x480 512x384 320x240 256x192 512x480 512x256 512x128 512x64 256x480 256x256 256x128 256x64 128x128 128x64 "
    "64x64 32x32");
constexpr StandardList kL91 = ParseList(
    "1632x1200 1600x1200 1440x1080 1440x720 1280x720 1152x1152 960x720 960x480 768x768 768x576 576x576 576x288 "
    "480x480 192x192 96x96 96x8");
constexpr StandardList kL95 = ParseList(
    "1920x1080 1632x1080 1440x1080 1440x720 1280x720 1152x1152 960x720 960x480 768x768 768x576 576x576 576x288 "
    "480x480 192x192 96x96 48x8");
constexpr StandardList kL120 = ParseList(
    "1280x800 1280x720 1024x768 1024x512 800x600 640x480 512x384 320x240 512x512 512x256 256x256 256x128 128x128 "
    "128x64 128x32 128x8");
constexpr StandardList kL130 = ParseList(
    "2560x1600 2560x1440 2048x1536 2048x1152 1920x1080 1280x960 1280x720 1024x1024 1024x768 800x600 640x480 "
    "512x512 512x384 384x240 256x128 256x4");
constexpr StandardList kL650 = ParseList(
    "4096x2440 4096x2304 4096x2048 4096x1816 3840x2160 2048x2048 2048x1536 2048x1024 1920x1080 1024x1024 1024x512 "
    "1280x720 800x600 640x480 512x512 2048x8");
constexpr StandardList kL802 = ParseList(
    "2048x1088 2048x1024 2048x768 2048x512 1920x1080 1280x720 1024x1024 1024x768 1024x512 800x600 720x576 720x480 "
    "640x480 512x512 320x240 2048x8");
constexpr StandardList kL1030 = ParseList(
    "128x128 128x64 128x32 128x16 64x128 64x64 64x32 64x16 32x128 32x64 32x32 32x16 16x128 16x64 16x32 16x16");
constexpr StandardList kL2001 = ParseList(
    "1280x1024 1280x720 1024x768 768x768 768x576 768x480 640x480 512x512 512x384 512x320 384x288 256x256 256x128 "
    "128x128 128x64 128x16");
constexpr StandardList kL2011 = ParseList(
    "640x480 640x240 640x120 512x480 512x384 512x320 512x256 512x128 384x384 384x288 320x240 256x256 256x128 "
    "128x128 128x64 64x16");
constexpr StandardList kL2201 = ParseList(
    "1920x1080 1920x800 1920x512 1920x320 1920x128 1280x1024 1280x960 1280x856 1280x800 1280x768 1280x720 "
    "1280x512 640x1080 640x480 640x128 640x8");
constexpr StandardList kL2501 = ParseList(
    "768x600 768x576 768x512 768x480 768x384 640x480 512x512 512x384 512x320 384x288 256x256 256x128 128x128 "
    "128x64 128x16 128x8");
constexpr StandardList kL3001 = ParseList(
    "4096x2304 4096x2160 4096x2048 4096x1440 4096x1080 4096x1024 4096x720 4096x16 2048x2160 2048x2048 2048x1536 "
    "2048x1440 2048x1080 2048x1024 2048x720 2048x16");
constexpr StandardList kL7001 = ParseList(
    "1280x800 1280x720 1024x768 1024x512 832x600 640x480 512x512 512x384 512x256 320x240 256x256 256x128 128x128 "
    "128x64 128x32 64x8");
constexpr StandardList kL7011 = ParseList(
    "2560x1600 2560x1440 2048x1536 2048x1152 1920x1080 1280x960 1280x720 1024x1024 1024x768 896x600 640x480 "
    "512x512 512x384 384x288 256x128 128x4");
constexpr StandardList kL8001 = ParseList(
    "1280x800 1280x720 1024x768 768x768 768x576 768x480 640x480 512x512 512x384 512x320 384x288 320x240 256x128 "
    "128x128 128x64 64x8");
constexpr StandardList kL8011 = ParseList(
    "1920x1200 1920x1080 1600x1200 1280x800 1280x720 1024x1024 1024x768 768x576 768x480 640x480 512x512 512x384 "
    "320x240 128x128 128x64 64x8");
constexpr StandardList kL8013 = ParseList(
    "1280x1280 1280x1024 1024x1280 1280x800 1280x720 1024x1024 1024x768 768x576 768x480 640x480 512x512 512x384 "
    "320x240 128x128 128x64 64x8");
constexpr StandardList kL8031 = ParseList(
    "2560x1600 2560x1440 2048x1536 2048x1152 1920x1080 1280x960 1280x720 1024x1024 1024x768 768x768 640x480 "
    "512x512 512x384 320x240 256x128 256x8");
constexpr StandardList kL12001Binned = ParseList(
    "640x480 640x360 640x240 640x120 640x96 640x48 640x24 480x480 480x312 320x312 320x240 320x120 320x96 320x72 "
    "320x48 320x24");
constexpr StandardList kL12001 = ParseList(
    "1280x960 1280x804 1280x720 1280x360 960x960 800x600 640x600 640x480 640x360 640x240 640x120 640x96 640x72 "
    "640x36 640x24 640x12");
constexpr StandardList kL13001Binned = ParseList(
    "1024x976 1024x768 1024x720 1024x512 1024x256 896x720 896x608 768x768 768x576 768x480 640x480 512x512 384x240 "
    "256x256 256x128 256x16");
constexpr StandardList kL13001 = ParseList(
    "2048x1952 2048x1536 2048x1024 1920x1200 1920x1080 1280x720 1024x1024 1024x768 1024x512 896x600 768x576 "
    "768x480 640x480 512x512 384x240 256x8");
constexpr StandardList kL16001 = ParseList(
    "1280x800 1280x720 1024x768 768x768 768x576 768x480 640x480 512x512 512x384 512x320 384x288 256x256 256x128 "
    "128x128 128x64 128x16");
constexpr StandardList kL40001BinnedLowExp = ParseList(
    "640x384 640x320 640x256 640x192 640x128 512x384 512x320 512x256 512x192 512x128 256x256 256x192 256x128 "
    "256x64 128x128 128x64");
constexpr StandardList kL40001Binned = ParseList(
    "640x384 640x320 640x256 640x192 640x128 512x384 512x320 512x256 512x192 512x128 256x320 256x256 256x192 "
    "256x128 128x192 128x128");
constexpr StandardList kL40001LowExp = ParseList(
    "1280x800 1280x768 1280x640 1280x512 1024x800 1024x768 1024x640 1024x512 768x768 768x640 768x512 512x512 "
    "512x256 256x256 256x128 256x32");
constexpr StandardList kL40001 = ParseList(
    "1280x800 1280x768 1280x640 1280x512 1024x800 1024x768 1024x640 1024x512 768x768 768x640 768x512 512x512 "
    "512x256 256x256 256x128 256x64");
constexpr StandardList kL1F4 = ParseList(
    "4096x2304 4096x2160 4096x2048 4096x1536 4096x1088 4096x480 3840x2160 2560x2304 2560x1536 2560x1440 2048x2048 "
    "2048x1152 2048x480 1920x1088 1280x720 1280x480");
constexpr StandardList kL1FE = ParseList(
    "1280x1024 1280x960 1280x800 1280x720 1280x160 1152x768 1024x1024 1024x768 1024x512 768x768 640x480 640x64 "
    "512x512 512x256 256x160 128x64");
constexpr StandardList kL1FF = ParseList(
    "640x480 640x360 640x320 640x256 640x160 640x128 640x64 512x480 512x256 320x320 320x240 320x128 256x256 "
    "256x240 256x128 128x64");
constexpr StandardList kL208 = ParseList(
    "2560x1600 2560x1024 2560x256 2048x1600 2048x1280 2048x640 1920x1088 1536x1536 1280x1280 1280x800 1280x720 "
    "1024x1024 1024x800 1024x256 640x480 512x256");
constexpr StandardList kL209 = ParseList(
    "1280x800 1280x640 1280x128 1024x800 1024x256 768x768 768x480 640x640 640x480 640x320 512x512 512x256 256x256 "
    "256x160 256x128 128x128");

constexpr CodeRange kS7[] = {7, 43, 72, 73, 84, 831};
constexpr CodeRange kS9[] = {9};
constexpr CodeRange kS10[] = {10, 101};
constexpr CodeRange kS39[] = {39, 660};
constexpr CodeRange kS42[] = {42, 83};
constexpr CodeRange kS51[] = {51};
constexpr CodeRange kS52[] = {52};
constexpr CodeRange kS62[] = {62};
constexpr CodeRange kS82[] = {82};
constexpr CodeRange kS91[] = {91};
constexpr CodeRange kS95[] = {95};
constexpr CodeRange kS120[] = {120, 122, 125, 126, 127};
constexpr CodeRange kS130[] = {{130, 133}, 135};
constexpr CodeRange kS650[] = {650};
constexpr CodeRange kS802[] = {802};
constexpr CodeRange kS1030[] = {1030};
constexpr CodeRange kS2001[] = {2001};
constexpr CodeRange kS2011[] = {2011};
constexpr CodeRange kS2201[] = {2201, 2301};
constexpr CodeRange kS2501[] = {2501};
constexpr CodeRange kS3001[] = {3001, 4001, 7501, 7502};
constexpr CodeRange kS7001[] = {{7001, 7004}, 7301, 7302};
constexpr CodeRange kS7011[] = {{7011, 7014}, 7311, 7312};
constexpr CodeRange kS8001[] = {8001, 8002};
constexpr CodeRange kS8011[] = {8011, 8012, 8021};
constexpr CodeRange kS8013[] = {8013};
constexpr CodeRange kS8031[] = {8031, 8032};
constexpr CodeRange kS12001[] = {12001, 12002};
constexpr CodeRange kS13001[] = {13001, 30001};
constexpr CodeRange kS16001[] = {{16001, 16003}, 25001};
constexpr CodeRange kS40001[] = {40001, 100002};
constexpr CodeRange kS1F4[] = {S1F4, S1F6, SBB9};
constexpr CodeRange kS1FE[] = {S1FE};
constexpr CodeRange kS1FF[] = {S1FF};
constexpr CodeRange kS208[] = {S208};
constexpr CodeRange kS209[] = {S209};

using M = ModeCond;
using L = LowExpCond;
constexpr StandardListRow kStandardRows[] = {
    {kS7, M::Any, L::Any, &kL7},
    {kS9, M::Any, L::Any, &kL9},
    {kS10, M::Any, L::Any, &kL10},
    {kS39, M::Any, L::Any, &kL39},
    {kS42, M::Any, L::Any, &kL42},
    {kS51, M::Any, L::Any, &kL51},
    {kS52, M::Any, L::Any, &kL52},
    {kS62, M::Any, L::Any, &kL62},
    {kS82, M::Any, L::Any, &kL82},
    {kS91, M::Any, L::Any, &kL91},
    {kS95, M::Any, L::Any, &kL95},
    {kS120, M::Any, L::Any, &kL120},
    {kS130, M::Any, L::Any, &kL130},
    {kS650, M::Any, L::Any, &kL650},
    {kS802, M::Any, L::Any, &kL802},
    {kS1030, M::Any, L::Any, &kL1030},
    {kS2001, M::Any, L::Any, &kL2001},
    {kS2011, M::Any, L::Any, &kL2011},
    {kS2201, M::Any, L::Any, &kL2201},
    {kS2501, M::Any, L::Any, &kL2501},
    {kS3001, M::Any, L::Any, &kL3001},
    {kS7001, M::Any, L::Any, &kL7001},
    {kS7011, M::Any, L::Any, &kL7011},
    {kS8001, M::Any, L::Any, &kL8001},
    {kS8011, M::Any, L::Any, &kL8011},
    {kS8013, M::Any, L::Any, &kL8013},
    {kS8031, M::Any, L::Any, &kL8031},
    {kS12001, M::Mode2, L::Any, &kL12001Binned},
    {kS12001, M::NotMode2, L::Any, &kL12001},
    {kS13001, M::Binned, L::Any, &kL13001Binned},
    {kS13001, M::NotBinned, L::Any, &kL13001},
    {kS16001, M::Any, L::Any, &kL16001},
    {kS40001, M::Mode2, L::Present, &kL40001BinnedLowExp},
    {kS40001, M::Mode2, L::Absent, &kL40001Binned},
    {kS40001, M::NotMode2, L::Present, &kL40001LowExp},
    {kS40001, M::NotMode2, L::Absent, &kL40001},
    {kS1F4, M::Any, L::Any, &kL1F4},
    {kS1FE, M::Any, L::Any, &kL1FE},
    {kS1FF, M::Any, L::Any, &kL1FF},
    {kS208, M::Any, L::Any, &kL208},
    {kS209, M::Any, L::Any, &kL209},
};

// ---- Model 81's rates: the first row whose threshold the rate exceeds ----
constexpr Snap81Row kSnap81[] = {{480, 500}, {250, 480}, {240, 250}, {120, 240},
                                 {100, 120}, {60, 100},  {50, 60},   {0, 50}};

}  // namespace

const CodeTable<CarAdc> kCarAdcTable = {kCarAdcRows, {1, 12}};
const CodeTable<ResListRule> kResListTable = {kResListRows, {ResListKind::None, 0, 0}};
const std::span<const StandardListRow> kStandardListRows = kStandardRows;
const std::span<const Snap81Row> kSnap81Rows = kSnap81;

bool ModeCondHolds(ModeCond cond, uint32_t sensorMode) {
    const bool binned = sensorMode == 2 || sensorMode == 3 || sensorMode == 6 || sensorMode == 7;
    switch (cond) {
        case ModeCond::Any: return true;
        case ModeCond::Mode2: return sensorMode == 2;
        case ModeCond::NotMode2: return sensorMode != 2;
        case ModeCond::Binned: return binned;
        case ModeCond::NotBinned: return !binned;
    }
    return false;
}

const StandardList* FindStandardList(uint32_t headModel, uint32_t sensorMode, bool lowexp) {
    for (const StandardListRow& row : kStandardListRows) {
        if (!InCodeSet(row.codes, headModel) || !ModeCondHolds(row.mode, sensorMode)) continue;
        if (row.lowexp == LowExpCond::Present && !lowexp) continue;
        if (row.lowexp == LowExpCond::Absent && lowexp) continue;
        return row.list;
    }
    return nullptr;
}
