// The visible and ignored lists: their registry text, the exported list
// functions, and the filters applied to a discovery list in both enumeration
// modes.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/library_state.h"
#include "platform/registry.h"
#include "camera/discovery.h"
#include "camera/visibility_lists.h"
#include "qvcon/diag.h"
#include "qvcon/pool.h"

namespace {

constexpr uint32_t kIp2 = 0xC0A80002u;   // 192.168.0.2
constexpr uint32_t kIp3 = 0xC0A80003u;   // 192.168.0.3
constexpr uint32_t kIp4 = 0xC0A80004u;

std::string RegistryText(const char* name) {
    char text[4096] = "";
    QvfGetRegistryVal(name, text, sizeof text);
    return text;
}

std::vector<uint32_t> VisibleList() {
    uint32_t count = 0, list[63];
    QvGetVisibleIp(&count, list);
    return std::vector<uint32_t>(list, list + count);
}

DiscoveredCam Answer(uint32_t ip, uint32_t serial, uint16_t port = 7115, uint32_t answerTime = 0) {
    DiscoveredCam e;
    memset(&e, 0, sizeof e);
    e.CameraIP.sin_family = AF_INET;
    e.CameraIP.sin_addr.s_addr = htonl(ip);
    e.CameraIP.sin_port = htons(port);
    e.Serial = serial;
    e.Vers = 16001;
    e.generation = 16;
    e.AnswerTime = answerTime;
    return e;
}

uint32_t IpOf(const DiscoveredCam& e) { return ntohl(e.CameraIP.sin_addr.s_addr); }

// Every case starts with no lists, the visible list enabled and the old mode.
class Lists : public ::testing::Test {
protected:
    void SetUp() override {
        QvfSetRegistryVal(kVisibleCamerasValue, "");
        QvfSetRegistryVal(kIgnoredCamerasValue, "");
        QvfSetRegistryVal(kDisableVisibleValue, "0");
        bNewEnum = 0;
    }
    void TearDown() override { bNewEnum = 0; }
};

// ---- the registry text ----

// Catches a writer that drops the blank after the last address or prints
// upper-case or short hex: other programs read this value.
TEST(CameraListText, WritesEightHexDigitsAndABlankPerAddress) {
    const uint32_t list[] = {kIp2, 0x0A000001u};
    EXPECT_EQ(FormatCameraList(2, list), "c0a80002 0a000001 ");
    EXPECT_EQ(FormatCameraList(0, list), "");
}

// Catches a reader that knows only blanks, reads a broken piece as an
// address, or takes more than the 63 addresses a list can hold.
TEST(CameraListText, ReadsEverySeparatorSkipsJunkAndStopsAt63) {
    uint32_t list[63];
    EXPECT_EQ(ParseCameraList("{c0a80002,c0a80003:0a000001}\t\\7f000002\r\nzz C0A80004", list), 5u);
    EXPECT_EQ(list[0], kIp2);
    EXPECT_EQ(list[1], kIp3);
    EXPECT_EQ(list[2], 0x0A000001u);
    EXPECT_EQ(list[3], 0x7F000002u);
    EXPECT_EQ(list[4], kIp4);
    EXPECT_EQ(ParseCameraList("123456789 c0a80002", list), 1u);   // nine digits do not fit an address

    std::string many;
    for (uint32_t i = 1; i <= 80; ++i) many += std::to_string(i) + " ";
    EXPECT_EQ(ParseCameraList(many.c_str(), list), 63u);
    EXPECT_EQ(list[62], 0x63u);
}

// ---- the exported list functions ----

// Catches an add that hides the first-time "not found", writes a repeated
// last address, refuses an address listed earlier, or writes past 63.
TEST_F(Lists, AddKeepsOrderDropsARepeatOfTheLastAndStopsAt63) {
    EXPECT_EQ(QvAddVisibleIp(kIp2), 0);
    EXPECT_EQ(QvAddVisibleIp(kIp3), 0);
    EXPECT_EQ(QvAddVisibleIp(kIp3), 0);   // already last: unchanged
    EXPECT_EQ(RegistryText(kVisibleCamerasValue), "c0a80002 c0a80003 ");
    EXPECT_EQ(QvAddVisibleIp(kIp2), 0);   // listed earlier: listed twice
    EXPECT_EQ(VisibleList(), (std::vector<uint32_t>{kIp2, kIp3, kIp2}));
    EXPECT_EQ(QvAddVisibleIp(0), 0);
    EXPECT_EQ(VisibleList().size(), 3u);

    std::vector<uint32_t> full;
    for (uint32_t i = 0; i < 63; ++i) full.push_back(0x0A000001u + i);
    ASSERT_EQ(WriteCameraList(kVisibleCamerasValue, 63, full.data()), 0);
    EXPECT_EQ(QvAddVisibleIp(kIp4), -258);
    EXPECT_EQ(VisibleList(), full);
}

// Catches the first add to a list that does not exist yet reporting plain
// success: the caller is told the registry had no such value.
TEST(ListsFirstUse, AddToAMissingListReturnsNotFound) {
    plat::RegDeleteValue(plat::Hive::CurrentUser, "Software\\Kalvorin\\User Preferences", kIgnoredCamerasValue);
    EXPECT_EQ(QvAddIgnoredIp(kIp4), 2);
    uint32_t count = 0, list[63];
    EXPECT_EQ(QvGetIgnoredIp(&count, list), 0);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(list[0], kIp4);
}

// Catches a remove that takes only the first occurrence, and a "make all
// visible" that forgets one of the two lists.
TEST_F(Lists, RemoveTakesEveryOccurrenceAndMakeAllVisibleEmptiesBoth) {
    const uint32_t list[] = {kIp2, kIp3, kIp2, kIp4};
    WriteCameraList(kVisibleCamerasValue, 4, list);
    WriteCameraList(kIgnoredCamerasValue, 4, list);
    EXPECT_EQ(QvRemoveVisibleIp(kIp2), 0);
    EXPECT_EQ(VisibleList(), (std::vector<uint32_t>{kIp3, kIp4}));
    // The two left next to each other after a removal merge into one.
    EXPECT_EQ(QvRemoveIgnoredIp(kIp3), 0);
    EXPECT_EQ(RegistryText(kIgnoredCamerasValue), "c0a80002 c0a80004 ");

    EXPECT_EQ(QvMakeAllIpVisible(), 0);
    uint32_t count = 99;
    EXPECT_EQ(QvGetVisibleIp(&count, nullptr), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(QvGetIgnoredIp(&count, nullptr), 0);
    EXPECT_EQ(count, 0u);
}

// Catches a switch that compares the whole text or inverts the flag, and an
// IsIpVisible that answers 1 for address 0 or while the list is disabled.
TEST_F(Lists, DisableVisibleSwitchAndIsIpVisible) {
    const uint32_t list[] = {kIp2};
    WriteCameraList(kVisibleCamerasValue, 1, list);
    EXPECT_EQ(IsIpVisible(kIp2), 1u);
    EXPECT_EQ(IsIpVisible(kIp3), 0u);
    EXPECT_EQ(IsIpVisible(0), 0u);

    EXPECT_EQ(QvDisableVisible(7), 0);
    EXPECT_EQ(RegistryText(kDisableVisibleValue), "1");
    EXPECT_EQ(QvIsVisibleDisabled(), 1u);
    EXPECT_EQ(IsIpVisible(kIp2), 0u);
    QvfSetRegistryVal(kDisableVisibleValue, "10");   // only the first character counts
    EXPECT_EQ(QvIsVisibleDisabled(), 1u);
    EXPECT_EQ(QvDisableVisible(0), 0);
    EXPECT_EQ(QvIsVisibleDisabled(), 0u);
    EXPECT_EQ(IsIpVisible(kIp2), 1u);
}

// ---- the filters ----

// Catches a dedup that merges unknown first-generation cameras (serial 0) or
// keeps the later of two answers instead of the first.
TEST(RepeatedSerial, FirstAnswerStaysAndSerialZeroIsNeverMerged) {
    DiscoveredCam list[63] = {Answer(kIp2, 500, 7115, 1), Answer(kIp3, 0), Answer(kIp4, 500, 7115, 2),
                              Answer(kIp4, 0), Answer(kIp3, 400)};
    uint32_t count = 5;
    RemoveRepeatedSerial(&count, list);
    ASSERT_EQ(count, 4u);
    EXPECT_EQ(list[0].AnswerTime, 1u);
    EXPECT_EQ(IpOf(list[1]), kIp3);
    EXPECT_EQ(IpOf(list[2]), kIp4);
    EXPECT_EQ(list[2].Serial, 0u);
    EXPECT_EQ(list[3].Serial, 400u);
}

struct FilterCase {
    const char* label;
    bool newEnum;
    const char* visible;
    const char* ignored;
    const char* disableVisible;
    std::vector<DiscoveredCam> answers;
    // expected: address, port, Offline, AnswerTime per entry
    std::vector<std::vector<uint32_t>> expected;
};

const std::vector<FilterCase>& FilterCases() {
    static const std::vector<FilterCase> cases = {
        {"new mode: a silent listed camera becomes a placeholder in list order",
         true, "c0a80002 c0a80003 ", "", "0",
         {Answer(kIp3, 300, 7200)},
         {{kIp2, 7115, 1, 0}, {kIp3, 7200, 0, 0}}},
        {"new mode: a camera answering on two networks fills its place once, with the later answer",
         true, "c0a80003 ", "", "0",
         {Answer(kIp3, 300, 7115, 10), Answer(kIp3, 300, 7115, 20), Answer(kIp4, 400)},
         {{kIp3, 7115, 0, 20}}},
        {"new mode: an address listed twice gives a placeholder at its second place",
         true, "c0a80003 c0a80002 c0a80003 ", "", "0",
         {Answer(kIp3, 300, 7300)},
         {{kIp3, 7300, 0, 0}, {kIp2, 7115, 1, 0}, {kIp3, 7115, 1, 0}}},
        {"new mode: the ignored list does not apply while a visible list does",
         true, "c0a80003 ", "c0a80003 ", "0",
         {Answer(kIp3, 300)},
         {{kIp3, 7115, 0, 0}}},
        {"old mode: only listed cameras stay, in answer order, no placeholder",
         false, "c0a80002 c0a80003 ", "", "0",
         {Answer(kIp4, 400), Answer(kIp3, 300)},
         {{kIp3, 7115, 0, 0}}},
        {"old mode: repeated serials go after the visible filter",
         false, "c0a80002 c0a80003 ", "", "0",
         {Answer(kIp3, 300, 7115, 1), Answer(kIp2, 300, 7115, 2)},
         {{kIp3, 7115, 0, 1}}},
        {"no visible list: ignored cameras go, repeated serials go",
         false, "", "c0a80004 ", "0",
         {Answer(kIp2, 300, 7115, 1), Answer(kIp4, 400), Answer(kIp3, 300, 7115, 3)},
         {{kIp2, 7115, 0, 1}}},
        {"new mode with DisableVisible: as if no visible list, the ignored list applies",
         true, "c0a80002 c0a80003 ", "c0a80003 ", "1",
         {Answer(kIp4, 400), Answer(kIp3, 300)},
         {{kIp4, 7115, 0, 0}}},
        {"old mode with DisableVisible: unlisted cameras stay",
         false, "c0a80002 ", "", "1",
         {Answer(kIp4, 400), Answer(kIp3, 300)},
         {{kIp4, 7115, 0, 0}, {kIp3, 7115, 0, 0}}},
    };
    return cases;
}

class FilterToLists : public Lists, public ::testing::WithParamInterface<size_t> {};

// Catches every way the two modes can mix up order, placeholders, the
// ignored list and the serial dedup (one row per rule of the filter).
TEST_P(FilterToLists, KeepsWhatTheListsAllow) {
    const FilterCase& c = FilterCases()[GetParam()];
    SCOPED_TRACE(c.label);
    QvfSetRegistryVal(kVisibleCamerasValue, c.visible);
    QvfSetRegistryVal(kIgnoredCamerasValue, c.ignored);
    QvfSetRegistryVal(kDisableVisibleValue, c.disableVisible);
    bNewEnum = c.newEnum ? 1 : 0;
    DiscoveredCam list[63];
    memset(list, 0xAB, sizeof list);
    uint32_t count = static_cast<uint32_t>(c.answers.size());
    std::copy(c.answers.begin(), c.answers.end(), list);
    EXPECT_EQ(FilterCamToLists(&count, list), 0);
    ASSERT_EQ(count, c.expected.size());
    for (uint32_t i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(IpOf(list[i]), c.expected[i][0]);
        EXPECT_EQ(ntohs(list[i].CameraIP.sin_port), c.expected[i][1]);
        EXPECT_EQ(list[i].Offline, c.expected[i][2]);
        EXPECT_EQ(list[i].AnswerTime, c.expected[i][3]);
        EXPECT_EQ(list[i].CameraIP.sin_family, AF_INET);
        if (list[i].Offline) { EXPECT_EQ(list[i].Serial, 0u); }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FilterToLists, ::testing::Range<size_t>(0, FilterCases().size()));

// Catches an off-by-one at the full list: 63 listed addresses, the last one
// answering, give 63 entries with the answer in the last place.
TEST_F(Lists, FullVisibleListFiltersLikeAnyOther) {
    std::vector<uint32_t> listed;
    for (uint32_t i = 0; i < 63; ++i) listed.push_back(0x0A000001u + i);
    WriteCameraList(kVisibleCamerasValue, 63, listed.data());
    bNewEnum = 1;
    DiscoveredCam list[63] = {Answer(0x0A00003Fu, 77, 7400)};
    uint32_t count = 1;
    EXPECT_EQ(FilterCamToLists(&count, list), 0);
    ASSERT_EQ(count, 63u);
    EXPECT_EQ(list[62].Serial, 77u);
    EXPECT_EQ(list[62].Offline, 0u);
    EXPECT_EQ(list[0].Offline, 1u);
    EXPECT_EQ(IpOf(list[61]), 0x0A00003Eu);

    bNewEnum = 0;
    list[0] = Answer(0x0A00003Fu, 77, 7400);
    list[1] = Answer(kIp2, 78);
    count = 2;
    EXPECT_EQ(FilterCamToLists(&count, list), 0);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(list[0].Serial, 77u);
}

// ---- the pool's enumeration when nobody answers ----

// Discovery goes to a loopback port where nobody listens, so no camera answers.
class SilentNetwork : public Lists {
protected:
    void SetUp() override {
        Lists::SetUp();
        setenv("QVCON_DISCOVERY_TARGET", "127.0.0.1:9", 1);
        setenv("QVCON_LOCAL_ADDRS", "127.0.0.1", 1);
        setenv("QVCON_COMMAND_PORT", "7115", 1);
        InitSock();
        SetDiscoveryTimeForTest(20);
    }
    void TearDown() override {
        SetDiscoveryTimeForTest(0);
        Lists::TearDown();
    }
};

// Catches a pool that never tries listed cameras when discovery is blocked
// (a firewall): in both modes every listed camera becomes an entry to
// connect to directly (Offline 0, port 7115), in the list's order.
TEST_F(SilentNetwork, NobodyAnsweringGivesTheVisibleListToTryInBothModes) {
    QvfSetRegistryVal(kVisibleCamerasValue, "c0a80002 c0a80003 ");
    for (uint32_t mode : {0u, 1u}) {
        SCOPED_TRACE(mode);
        bNewEnum = mode;
        DiscoveredCam list[63];
        uint32_t count = 99;
        EXPECT_EQ(EnumerateIpCameras(&count, list), 0);
        ASSERT_EQ(count, 2u);
        EXPECT_EQ(IpOf(list[0]), kIp2);
        EXPECT_EQ(IpOf(list[1]), kIp3);
        for (uint32_t i = 0; i < 2; ++i) {
            EXPECT_EQ(list[i].Offline, 0u);
            EXPECT_EQ(ntohs(list[i].CameraIP.sin_port), 7115);
        }
    }
    // Without a visible list nothing is made up.
    QvfSetRegistryVal(kVisibleCamerasValue, "");
    DiscoveredCam list[63];
    uint32_t count = 99;
    EXPECT_EQ(EnumerateIpCameras(&count, list), 0);
    EXPECT_EQ(count, 0u);
}

// Catches a placeholder port fixed at 7115 where the command port was set.
TEST_F(SilentNetwork, PlaceholdersUseTheConfiguredCommandPort) {
    setenv("QVCON_COMMAND_PORT", "17115", 1);
    InitSock();
    QvfSetRegistryVal(kVisibleCamerasValue, "c0a80002 ");
    DiscoveredCam list[63];
    uint32_t count = 0;
    EnumerateIpCameras(&count, list);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(ntohs(list[0].CameraIP.sin_port), 17115);
    setenv("QVCON_COMMAND_PORT", "7115", 1);
    InitSock();
}

}  // namespace
