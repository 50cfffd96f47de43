// The exposure-index series and its snapping, and the match of the camera's
// tone curve against its exposure-index presets (selector 1090).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "params/selectors.h"
#include "selectors_fixture.h"
#include "params/eth_selectors_read.h"

namespace {

// The series in third stops: a wrong step or decade shifts a value and every
// snap near it.
TEST(ExposureIndexSeries, DocumentedValues) {
    const auto s = ExposureIndexSeries();
    const std::vector<uint32_t> first(s.begin(), s.begin() + 24);
    EXPECT_EQ(first, (std::vector<uint32_t>{4,   5,   6,   8,   10,  12,  16,  20,  25,  32,  40,  50,
                                            64,  80,  100, 125, 160, 200, 250, 320, 400, 500, 640, 800}));
    EXPECT_EQ(s[27], 2000u);
    EXPECT_EQ(s[53], 800000u);
    EXPECT_EQ(s[54], 1000000u);
    for (size_t i = 1; i < s.size(); ++i) EXPECT_LT(s[i - 1], s[i]) << i;
}

// Every value of the series answers itself, and every value between two
// neighbours goes to the nearer one, a tie going up; outside the series the
// ends hold.
TEST(ExposureIndexSeries, SnapOverTheWholeSeries) {
    const auto s = ExposureIndexSeries();
    for (size_t i = 0; i < s.size(); ++i) {
        EXPECT_EQ(SnapExposureIndex(s[i]), s[i]);
        if (i == 0) continue;
        const uint32_t a = s[i - 1], b = s[i];
        for (uint32_t v : {a + 1, (a + b) / 2, (a + b + 1) / 2, b - 1}) {
            if (v <= a || v >= b) continue;
            const uint32_t nearer = (v - a) < (b - v) ? a : b;
            EXPECT_EQ(SnapExposureIndex(v), nearer) << "between " << a << " and " << b << ": " << v;
        }
    }
    for (uint32_t v : {0u, 1u, 3u}) EXPECT_EQ(SnapExposureIndex(v), 4u) << v;
    for (uint32_t v : {1000001u, 5000000u, 0xFFFFFFFFu}) EXPECT_EQ(SnapExposureIndex(v), 1000000u) << v;
}

// The documented examples, 2000 among them (it answers itself at once).
TEST(ExposureIndexSeries, DocumentedSnaps) {
    struct Case {
        uint32_t v, snap;
    };
    const Case cases[] = {{3, 4},       {7, 8},       {11, 12},       {2250, 2500},
                          {1000, 1000}, {2000, 2000}, {5000000, 1000000}};
    for (const Case& c : cases) EXPECT_EQ(SnapExposureIndex(c.v), c.snap) << c.v;
}

class TonePresetMatch : public seltest::SelectorTest {
protected:
    void SetUp() override {
        SelectorTest::SetUp();
        CameraRecord& r = Network(16001);
        Shape(r, 16001, 700, "");
        Preset(0, 1000, "");
        Preset(1, 1250, "0.1 0.2 0.5 0.6");
        Preset(2, 1600, "0.1 0.3");
    }
    void Preset(int slot, uint32_t value, const char* text) {
        CP[kCn].EiPresets[slot].value = value;
        std::snprintf(CP[kCn].EiPresets[slot].text, sizeof CP[kCn].EiPresets[slot].text, "%s", text);
    }
};

// The camera's curve decides: its default (no points) is the base index, a
// curve of another name is custom (0), an ExpIndex curve is its preset while
// its points are the preset's, and custom when a point moved.
TEST_F(TonePresetMatch, CurveAgainstPresets) {
    struct Case {
        const char* what;
        const char* curve;
        int32_t match;
    };
    const Case cases[] = {
        {"the default curve", "\"\"", 1000},
        {"a custom curve", "\"Custom 0.1 0.2\"", 0},
        {"an unchanged preset", "\"ExpIndex1250 0.1 0.2 0.5 0.6\"", 1250},
        {"a preset with a moved point", "\"ExpIndex1250 0.1 0.2 0.5 0.7\"", 0},
        {"a preset with fewer points", "\"ExpIndex1250 0.1 0.2\"", 1250},
        {"another preset", "\"ExpIndex1600 0.1 0.3\"", 1600},
        {"an index no slot holds", "\"ExpIndex400 0.1 0.2\"", 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cam_->SetVar("video.adj.tone", c.curve);
        cam_->ClearRequests();
        EXPECT_EQ(MatchTonePreset(kCn), c.match);
        EXPECT_EQ(cam_->Requests(), (seltest::Requests{"get video.adj.tone"}));
    }
}

// The slots are searched from 1 up to the first empty one: a preset after an
// empty slot is not a preset.
TEST_F(TonePresetMatch, SearchStopsAtTheFirstEmptySlot) {
    Preset(2, 0, "");
    Preset(3, 1600, "0.1 0.3");
    cam_->SetVar("video.adj.tone", "\"ExpIndex1600 0.1 0.3\"");
    EXPECT_EQ(MatchTonePreset(kCn), 1600);   // not found: the index itself
    cam_->SetVar("video.adj.tone", "\"ExpIndex1600 0.1 0.4\"");
    EXPECT_EQ(MatchTonePreset(kCn), 1600);
}

// A failed read goes on with what the reply holds: no curve, the base index.
// Selector 1090 answers the match once the camera has presets.
TEST_F(TonePresetMatch, FailedReadAndSelector) {
    cam_->SetErrorReply("get video.adj.tone", "ERR: name");
    EXPECT_EQ(MatchTonePreset(kCn), 1000);
    cam_->ClearErrorReplies();
    cam_->SetVar("video.adj.tone", "\"ExpIndex1250 0.1 0.2 0.5 0.6\"");
    int32_t v = 0;
    EXPECT_EQ(QvGet(kCn, 1090, &v), 0);
    EXPECT_EQ(v, 1250);
    Preset(1, 0, "");
    cam_->ClearRequests();
    EXPECT_EQ(QvGet(kCn, 1090, &v), 136);
    EXPECT_TRUE(cam_->Requests().empty());
}

}  // namespace
