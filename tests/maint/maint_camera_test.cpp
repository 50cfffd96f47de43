// Maintenance over the command channel against the emulated camera: the
// identifiers re-read into the record, the flash format and its polls, the
// image loader, and the refusals that send nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/camera_record.h"
#include "maint/maintenance.h"
#include "maint/maintenance_log.h"
#include "qvcon/maint.h"
#include "qvcon/params.h"
#include "transport/emu_fixture.h"

namespace {

// The polls of a format wait 500 ms each; here they only count.
uint32_t Sleeps = 0;
void CountSleep(uint32_t) { ++Sleeps; }

class MaintCamera : public emu::EmuTest {
protected:
    void SetUp() override {
        EmuTest::SetUp();
        Sleeps = 0;
        SetMaintenanceSleepForTest(CountSleep);
    }
    void TearDown() override {
        SetMaintenanceSleepForTest(nullptr);
        EmuTest::TearDown();
    }

    qvcam::Camera& Camera(uint32_t model, uint32_t firmware = 700) {
        qvcam::Config c;
        c.address = "127.0.0.61";
        c.model = model;
        c.firmware = firmware;
        c.generation = QvfIsQv16Camera(model) ? 16 : 7;
        cams_.push_back(std::make_unique<qvcam::Camera>(c));
        if (!cams_.back()->Start()) ADD_FAILURE() << "emulated camera did not start";
        Attach(0, *cams_.back());
        CP[0].FirmwareVersion = firmware;
        cams_.back()->ClearRequests();
        return *cams_.back();
    }
};

// The identifiers in the camera's order into the record; version 2501 also
// asks its sensor and reads the hexadecimal number of the answer.
TEST_F(MaintCamera, UpdateCacheIdsReadsInOrder) {
    qvcam::Camera& cam = Camera(2501);
    cam.SetVar("info.swver", "812");
    cam.SetVar("info.fver", "4242");
    cam.SetVar("info.xver", "17");
    cam.SetVar("info.kernel", "305");
    cam.SetVar("info.sensorid", "\"1A2b3C4d\"");
    CP[0].SensorId = 0;
    EXPECT_EQ(QvfUpdateCacheIDs(0), 0);
    const std::vector<std::string> expected = {"get info.swver", "get info.fver", "get info.xver", "get info.kernel",
                                               "mofqc 0x13799818"};
    EXPECT_EQ(cam.Requests(), expected);
    EXPECT_EQ(CP[0].FirmwareVersion, 812u);
    EXPECT_EQ(CP[0].FpgaVersion, 4242u);
    EXPECT_EQ(CP[0].ExtraVersion, 17u);
    EXPECT_EQ(CP[0].KernelVersion, 305u);
    EXPECT_EQ(CP[0].SensorId, 0x1A2B3C4Du);
}

// The first read that fails ends the reading; an older camera reads no
// "info.fver" and asks no sensor.
TEST_F(MaintCamera, UpdateCacheIdsStopsAtTheFirstFailure) {
    qvcam::Camera& cam = Camera(802);
    cam.SetErrorReply("get info.xver", "ERR: name");
    EXPECT_LT(QvfUpdateCacheIDs(0), 0);
    const std::vector<std::string> expected = {"get info.swver", "get info.xver"};
    EXPECT_EQ(cam.Requests(), expected);
}

// A format that never starts, one that never ends, one that ends badly and
// one that ends well; every wait goes through the replaceable sleep.
TEST_F(MaintCamera, FlashFormatPolls) {
    struct Case {
        uint32_t startReads, busyReads, state;
        ErrCode expected;
        const char* why;
    };
    const Case cases[] = {
        {2, 1, 4, -285, "cf.progress stays 0 over both start reads"},
        {0, 400, 4, -285, "still running after 360 reads"},
        {1, 3, 3, -250, "ended in a state other than formatted"},
        {1, 3, 4, 0, "started on the second read, ended well"},
    };
    for (const Case& c : cases) {
        qvcam::Camera& cam = Camera(12001);   // keeps its flash storage as a file system
        cam.SetFlashFormat(c.startReads, c.busyReads, c.state);
        EXPECT_EQ(QvfForceFlashFormat(0), c.expected) << c.why;
        const std::vector<std::string> requests = cam.Requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(std::count(requests.begin(), requests.end(), "cfformat "), 1) << c.why;
        EXPECT_LE(std::count(requests.begin(), requests.end(), "get cf.progress"), 2 + 360) << c.why;
        CloseCameraSockets(0);
    }
}

// Refusals send nothing: a camera marked lost (141), one without a flash file
// system (121), an older camera whose firmware has no image loader (121).
TEST_F(MaintCamera, RefusalsSendNothing) {
    {
        qvcam::Camera& cam = Camera(16001);
        CP[0].Offline = 1;
        EXPECT_EQ(QvfUpdateCacheIDs(0), 141);
        EXPECT_EQ(QvfForceFlashFormat(0), 141);
        EXPECT_EQ(QviLoad(0), 141);
        EXPECT_TRUE(cam.Requests().empty());
        CP[0].Offline = 0;
        CloseCameraSockets(0);
    }
    {
        qvcam::Camera& cam = Camera(16001);   // not a model that keeps a file system
        EXPECT_EQ(QvfForceFlashFormat(0), 121);
        EXPECT_TRUE(cam.Requests().empty());
        CloseCameraSockets(0);
    }
    {
        qvcam::Camera& cam = Camera(802, 527);
        EXPECT_EQ(QviLoad(0), 121);
        EXPECT_TRUE(cam.Requests().empty());
        CloseCameraSockets(0);
    }
}

// From firmware 528 on (and on every Qv16 camera) the loader gets a bare "iload".
TEST_F(MaintCamera, ILoadFromFirmware528) {
    for (uint32_t model : {802u, 16001u}) {
        qvcam::Camera& cam = Camera(model, model == 802 ? 528 : 100);
        EXPECT_EQ(QviLoad(0), 0) << model;
        EXPECT_EQ(cam.Requests(), std::vector<std::string>{"iload"}) << model;
        CloseCameraSockets(0);
    }
}

// The battery line: a 12-hour clock where 00:xx is 12 AM and 12:xx is 12 PM.
TEST(MaintBatteryLine, TwelveHourClock) {
    struct Case {
        int hour, minute;
        const char* expected;
    };
    const Case cases[] = {
        {0, 30, "3/07/2026 12:30:05 AM | Battery: Dead |\r\n"},
        {12, 30, "3/07/2026 12:30:05 PM | Battery: Dead |\r\n"},
        {9, 5, "3/07/2026 09:05:05 AM | Battery: Dead |\r\n"},
        {23, 59, "3/07/2026 11:59:05 PM | Battery: Dead |\r\n"},
    };
    for (const Case& c : cases) {
        std::tm t{};
        t.tm_year = 2026 - 1900;
        t.tm_mon = 2;
        t.tm_mday = 7;
        t.tm_hour = c.hour;
        t.tm_min = c.minute;
        t.tm_sec = 5;
        EXPECT_EQ(BatteryDeadLine(t), c.expected) << c.hour;
    }
}

}  // namespace
