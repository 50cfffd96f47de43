// Camera records: the camera-number guard, the count, the default blocks and
// a record's own buffers.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstring>

#include "core/caller_version.h"
#include "platform/mutex.h"
#include "core/camera_record.h"
#include "qvcon/params.h"
#include "core/record_blocks.h"
#include "pool/record_lifecycle.h"

namespace {

// Puts the whole array back to its attach state between cases.
class CameraRecords : public ::testing::Test {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override {
        for (uint32_t cn = 0; cn < kMaxCameras; ++cn)
            if (CP[cn].pSetup && CP[cn].pSetup != &DefaultSetup) RemoveCamera(cn);
        Clear();
        CallerVersion = savedCallerVersion_;
    }
    static void Clear() {
        std::memset(CP, 0, sizeof CP);
        for (CameraRecord& r : CP) {
            r.pSetup = &DefaultSetup;
            r.pHardAdj = &DefaultHardAdj;
            r.CineParams = DefaultCineParams;
        }
        CameraCount = 0;
        PoolValid = 0;
    }
    uint32_t savedCallerVersion_ = CallerVersion;
};

// The guard protects every exported call from a CN past the pool; CN 63 and
// above never index the array, whatever the pool's state.
TEST_F(CameraRecords, GuardTable) {
    const struct {
        uint32_t poolValid, count, cn;
        ErrCode expected;
    } rows[] = {
        {1, 0, 0, 0},                         // record 0 always exists
        {1, 1, 1, qv::kBadCameraNumber},      // past the count once the pool is valid
        {0, 1, 1, 0},                         // a pool build is running
        {1, 2, 1, 0},
        {1, 63, 62, 0},
        {1, 0, 63, qv::kBadCameraNumber},
        {0, 0, 63, qv::kBadCameraNumber},
        {0, 63, 63, qv::kBadCameraNumber},
        {1, 63, 63, qv::kBadCameraNumber},
        {0, 0, 0xFFFFFFFFu, qv::kBadCameraNumber},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "valid " << row.poolValid << " count " << row.count << " cn " << row.cn);
        PoolValid = row.poolValid;
        CameraCount = row.count;
        EXPECT_EQ(CheckCN(row.cn), row.expected);
    }
}

// A record counts when it has a kind or holds a camera without hardware,
// wherever it sits in the array.
TEST_F(CameraRecords, RecountCountsKindOrSlotInUse) {
    CP[0].SlotInUse = 1;
    CP[5].CameraKind = kKindEthernet;
    CP[62].CameraKind = kKindStreamer;
    RecountCameras();
    EXPECT_EQ(CameraCount, 3u);
}

// Removing a free record closes and frees nothing and leaves the count.
TEST_F(CameraRecords, RemoveFreeRecordChangesNothing) {
    CP[0].SlotInUse = 1;
    RecountCameras();
    CP[4].ComSock = 0;   // a cleared record: 0 is no socket
    EXPECT_EQ(RemoveCamera(4), 0);
    EXPECT_EQ(CameraCount, 1u);
    EXPECT_EQ(CP[4].pSetup, &DefaultSetup);
    EXPECT_EQ(CP[4].CineParams, DefaultCineParams);
}

struct AllocCase {
    uint32_t camVer, callerVersion, maxcines;
    uint32_t xmax, ymax;
    uint32_t expectBlocks;
    uint64_t expectPixels;
};

// The record's own blocks: the cine count follows the caller version (and a
// camera's maxcines is capped at 512, the default array's size); the maps
// have the sensor size of the camera version.
TEST_F(CameraRecords, AllocateBuffersSizes) {
    const AllocCase cases[] = {
        {16001, 639, 64, 640, 480, 16, 640ull * 480},
        {16001, 700, 64, 640, 480, 64, 640ull * 480},
        {16001, 800, 100, 640, 480, 100, 640ull * 480},
        {16001, 800, 1000, 64, 64, 512, 64ull * 64},       // capped
        {30001, 800, 4, 640, 480, 4, 2048ull * 1952},       // by version, not capabilities
        {40001, 800, 4, 64, 64, 4, 1280ull * 800},
    };
    for (const AllocCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.camVer << " caller " << c.callerVersion);
        CallerVersion = c.callerVersion;
        CameraRecord& r = CP[2];
        r.CameraKind = kKindSimulated;
        r.SlotInUse = 1;
        r.CamVer = c.camVer;
        r.Caps.maxcines = c.maxcines;
        r.Caps.xmax = c.xmax;
        r.Caps.ymax = c.ymax;
        ASSERT_GE(AllocateCameraBuffers(2), 0);
        ASSERT_NE(r.CineParams, DefaultCineParams);
        const size_t blocks = malloc_usable_size(r.CineParams) / sizeof(AcquiParams);
        EXPECT_GE(blocks, c.expectBlocks);
        EXPECT_LT(blocks, c.expectBlocks + 2) << "more blocks than the caller sees";
        ASSERT_GE(malloc_usable_size(r.pPixGainOrig), c.expectPixels * 2);
        ASSERT_GE(malloc_usable_size(r.pPixOffXfer), c.expectPixels * 2);
        // The last pixel of each map is initialised.
        const uint16_t unity = QvfIsQv16Camera(c.camVer) ? 16384 : 8192;
        EXPECT_EQ(r.pPixGainOrig[c.expectPixels - 1], unity);
        EXPECT_EQ(r.pPixGainXfer[c.expectPixels - 1], unity);
        EXPECT_EQ(r.pPixOffXfer[c.expectPixels - 1], 1);
        EXPECT_EQ(static_cast<uint16_t*>(r.pPixOffOrig)[c.expectPixels - 1], 1);
        EXPECT_EQ(r.FlawCount, 0u);
        EXPECT_EQ(RemoveCamera(2), 0);
        EXPECT_EQ(r.pSetup, &DefaultSetup);
        EXPECT_EQ(r.pPixGainOrig, nullptr);
    }
}

// The caller-version boundaries of the cine count, and the 512 cap that keeps
// every per-cine array in bounds whatever a camera reports.
TEST_F(CameraRecords, CineCountForCallerBoundaries) {
    const struct {
        uint32_t callerVersion, maxcines, expected;
    } rows[] = {{551, 100, 16}, {639, 100, 16}, {640, 100, 64}, {768, 100, 64}, {769, 100, 100},
                {800, 0, 1},    {800, 512, 512}, {800, 513, 512}, {800, 0xFFFFFFFFu, 512}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.callerVersion << " " << row.maxcines);
        CallerVersion = row.callerVersion;
        CP[3].Caps.maxcines = row.maxcines;
        EXPECT_EQ(CineCountForCaller(3), row.expected);
    }
}

// The record's Setup is a copy of the default with its width cut to the
// camera's width step; the default block itself is never changed or freed.
TEST_F(CameraRecords, SetupWidthToStep) {
    const struct {
        uint16_t width;
        uint32_t xinc;
        uint16_t expected;
    } rows[] = {{100, 32, 96}, {20, 32, 32}, {96, 32, 96}, {100, 0, 100}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.width);
        SetAt<uint16_t>(&DefaultSetup, 737, row.width);
        CP[1].Caps.xinc = row.xinc;
        CP[1].Caps.maxcines = 1;
        ASSERT_GE(AllocateCameraBuffers(1), 0);
        EXPECT_NE(CP[1].pSetup, &DefaultSetup);
        EXPECT_EQ(GetAt<uint16_t>(CP[1].pSetup, 737), row.expected);
        EXPECT_EQ(GetAt<uint16_t>(&DefaultSetup, 737), row.width);
    }
    RemoveCamera(1);
}

// Old heads (versions 4 to 6) keep one offset byte per pixel and gain 1024.
TEST_F(CameraRecords, CalibrationMapsOfOldHead) {
    CameraRecord& r = CP[1];
    r.CamVer = 5;
    r.Caps.xmax = 8;
    r.Caps.ymax = 2;
    r.Caps.maxcines = 1;
    ASSERT_GE(AllocateCameraBuffers(1), 0);
    const uint8_t* off = static_cast<const uint8_t*>(r.pPixOffOrig);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(off[i], 1);
    EXPECT_EQ(r.pPixGainOrig[15], 1024);
    EXPECT_LT(malloc_usable_size(r.pPixOffOrig), 16u * 2 + 32) << "one byte per pixel";
    RemoveCamera(1);
}

// The defaults that every empty record points at.
TEST_F(CameraRecords, DefaultRecords) {
    CP[7].CameraKind = kKindEthernet;
    InitDefaultCameraRecords(16001, 5);
    EXPECT_EQ(GetAt<uint32_t>(&DefaultSetup, 808), 5u);
    // OSD colour i: bytes 10i+3, 10i+2, 10i+1, 0 from the lowest.
    EXPECT_EQ(DefaultCameraOptions.field[kOptOSDColorsFirst], 0x00010203u);
    EXPECT_EQ(DefaultCameraOptions.field[kOptOSDColorsFirst + 7], 0x00474849u);
    EXPECT_EQ(DefaultCameraOptions.field[kOptSliceCnt], 1u);
    EXPECT_EQ(std::memcmp(&DefaultCineParams[511], &DefaultCineParams[0], sizeof(AcquiParams)), 0);
    for (uint32_t cn = 0; cn < kMaxCameras; ++cn) {
        SCOPED_TRACE(cn);
        EXPECT_EQ(CP[cn].CameraKind, 0u);
        EXPECT_EQ(CP[cn].pSetup, &DefaultSetup);
        EXPECT_EQ(CP[cn].pHardAdj, &DefaultHardAdj);
        EXPECT_EQ(CP[cn].CineParams, DefaultCineParams);
        EXPECT_EQ(std::memcmp(&CP[cn].Options, &DefaultCameraOptions, sizeof(CameraOptions)), 0);
    }
    EXPECT_EQ(PoolValid, 0u);
}

// The identity fields of a Setup come from the record; old heads store the
// serial in the factory form, and 0 stays 0.
TEST_F(CameraRecords, UpdateConfigIdentity) {
    const struct {
        uint32_t camVer, serial, stored;
    } rows[] = {{5, 0x123, 0x58123}, {5, 0, 0}, {16001, 21001, 21001}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.camVer);
        CameraRecord& r = CP[1];
        r.CamVer = row.camVer;
        r.Serial = row.serial;
        r.FirmwareVersion = 700;
        r.CfaCode = 3;
        r.IsochState[0] = 2;
        ::Setup s{};
        SetAt<uint32_t>(&s, 1504, 1);   // keep the acquisition fields
        SetAt<uint16_t>(&s, 737, 123);
        HardAdj h{};
        EXPECT_EQ(UpdateConfig(1, &s, &h), 0);
        EXPECT_EQ(GetAt<uint32_t>(&s, 743), row.stored);
        EXPECT_EQ(GetAt<uint32_t>(&s, 792), row.camVer);
        EXPECT_EQ(GetAt<uint32_t>(&s, 796), 700u);
        EXPECT_EQ(GetAt<uint32_t>(&s, 808), 3u);
        EXPECT_EQ(GetAt<uint16_t>(&s, 737), 123) << "acquisition fields are left when 1504 is set";
        EXPECT_EQ(h.word[141], 2u);
        EXPECT_EQ(h.word[138], 1u);
        EXPECT_EQ(h.word[132], 3u);
    }
    EXPECT_EQ(UpdateConfig(1, nullptr, nullptr), 0);
}

// With 1504 clear the acquisition fields come from cine 0's parameters.
TEST_F(CameraRecords, UpdateConfigFromCineZero) {
    static AcquiParams blocks[1];
    std::memset(blocks, 0, sizeof blocks);
    SetAt<uint32_t>(&blocks[0], 0, 0x10500);     // width: its low half
    SetAt<uint32_t>(&blocks[0], 4, 480);
    SetAt<uint32_t>(&blocks[0], 12, 2500000);    // exposure, ns
    SetAt<double>(&blocks[0], 4728, 999.6);
    std::strcpy(blocks[0].Description, "bench");
    CP[1].CineParams = blocks;
    // A sensor that offers that width, so that the read takes it as it is.
    CP[1].Caps.xmax = 0x10500;
    CP[1].Caps.ymax = 480;
    CP[1].Caps.xinc = CP[1].Caps.yinc = 16;
    ::Setup s{};
    UpdateConfig(1, &s, nullptr);
    EXPECT_EQ(GetAt<uint16_t>(&s, 737), 0x0500);
    EXPECT_EQ(GetAt<uint16_t>(&s, 739), 480);
    EXPECT_EQ(GetAt<uint32_t>(&s, 1568), 2500000u);
    EXPECT_EQ(GetAt<uint32_t>(&s, 772), 2500u);
    EXPECT_EQ(GetAt<uint32_t>(&s, 768), 1000u);
    EXPECT_EQ(GetAt<double>(&s, 10400), 999.6);
    EXPECT_STREQ(reinterpret_cast<const char*>(s.bytes + 1596), "bench");
    EXPECT_EQ(GetAt<uint32_t>(&s, 800), 800u);
    EXPECT_EQ(GetAt<float>(&s, 888), 1.0f);
    CP[1].CineParams = DefaultCineParams;
}

// Records move whole: each keeps its own mutexes, semaphore and sockets, so
// no record ends up sharing or losing a lock.
TEST_F(CameraRecords, SwapMovesSyncObjectsWithRecord) {
    for (uint32_t cn : {1u, 2u}) {
        CP[cn].hCmdMutex = plat::CreateMutex();
        CP[cn].hImageRequestMutex = plat::CreateMutex();
        CP[cn].ImgReq.accessMutexQ = plat::CreateMutex();
        CP[cn].Serial = 100 + cn;
        CP[cn].ComSock = static_cast<plat::Socket>(40 + cn);
    }
    const CameraRecord a = CP[1], b = CP[2];
    SwapCameraRecords(1, 2);
    EXPECT_EQ(CP[1].Serial, b.Serial);
    EXPECT_EQ(CP[1].hCmdMutex, b.hCmdMutex);
    EXPECT_EQ(CP[1].hImageRequestMutex, b.hImageRequestMutex);
    EXPECT_EQ(CP[1].ImgReq.accessMutexQ, b.ImgReq.accessMutexQ);
    EXPECT_EQ(CP[1].ComSock, b.ComSock);
    EXPECT_EQ(CP[2].hCmdMutex, a.hCmdMutex);
    EXPECT_EQ(CP[2].Serial, a.Serial);
    SwapCameraRecords(1, 63);   // out of range: nothing happens
    EXPECT_EQ(CP[1].Serial, b.Serial);
    for (uint32_t cn : {1u, 2u}) {
        plat::CloseHandle(CP[cn].hCmdMutex);
        plat::CloseHandle(CP[cn].hImageRequestMutex);
        plat::CloseHandle(CP[cn].ImgReq.accessMutexQ);
    }
}

}  // namespace
