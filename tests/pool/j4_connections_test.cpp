// J4 systems in the pool over hand-made records: which units pair with the
// camera their controller serial names, the placeholder sources, the blocks
// and maps a unit takes over, the slice order read from Ethernet units
// (emulated cameras) and the virtual camera with its links, and the refusals
// when a position is out of place or the record array is full.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "camera/j4_system.h"
#include "core/block_layout.h"
#include "core/caller_version.h"
#include "core/camera_record.h"
#include "core/library_state.h"
#include "params/models.h"
#include "platform/files.h"
#include "pool/add_camera.h"
#include "pool/camera_pool.h"
#include "pool/j4_connections.h"
#include "pool/record_lifecycle.h"
#include "pool/simulated_cameras.h"
#include "transport/emu_fixture.h"

namespace {

constexpr uint32_t kSourceSerial = 5000;

class J4Pairing : public emu::EmuTest {
protected:
    void SetUp() override {
        EmuTest::SetUp();
        CallerVersion = 800;
        EnableDllMessages = 0;
        IsMakerApp = 1;   // J4 units are known to the maker's own application
        InitDefaultCameraRecords(16001, 3);
        const char* root = std::getenv("QVCON_TEST_ROOT");
        std::snprintf(RepositoryPath, sizeof RepositoryPath, "%s/repo_j4_%s", root ? root : "/tmp",
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        plat::MakeDirectories(RepositoryPath);
        for (uint32_t cn = 0; cn < kMaxCameras; ++cn) RemoveCamera(cn);
        NextVirtualSerial = 1;   // as a pool build starts
    }
    void TearDown() override {
        for (uint32_t cn = 0; cn < kMaxCameras; ++cn)
            if (RecordInUse(CP[cn]) || CP[cn].pSetup != &DefaultSetup) RemoveCamera(cn);
        IsMakerApp = 0;
        EmuTest::TearDown();
    }

    // A simulated camera at cn; a unit names its controller's serial.
    void Simulated(uint32_t cn, uint32_t camVer, uint32_t serial, uint32_t controller = 0) {
        ASSERT_GE(AddSimulatedCamera(cn, camVer, serial, CfaForVersion(camVer)), 0) << camVer;
        CP[cn].Options.SourceCamSer = controller;
    }

    // An Ethernet unit at cn backed by an emulated camera that reports the
    // source, its position and the stored slice count.
    qvcam::Camera& EthernetUnit(uint32_t cn, uint32_t camVer, uint32_t serial, int32_t position, int32_t stored,
                                uint32_t firmware = 700, uint32_t controller = kSourceSerial,
                                uint32_t controllerVer = 91) {
        qvcam::Config c;
        c.address = "127.0.9." + std::to_string(10 + cams_.size());
        c.model = camVer;
        c.serial = serial;
        c.firmware = firmware;
        c.generation = 7;
        cams_.push_back(std::make_unique<qvcam::Camera>(c));
        qvcam::Camera& cam = *cams_.back();
        EXPECT_TRUE(cam.Start());
        cam.SetVar("hw.j4cserial", std::to_string(controller));
        cam.SetVar("hw.j4cver", std::to_string(controllerVer));
        cam.SetVar("hw.j4pos", std::to_string(position));
        cam.SetVar("hw.j4slices", std::to_string(stored));
        Attach(cn, cam);
        CameraRecord& r = CP[cn];
        r.SlotInUse = 1;
        r.FirmwareVersion = firmware;
        r.pSetup = &DefaultSetup;
        r.pHardAdj = &DefaultHardAdj;
        r.CineParams = DefaultCineParams;
        r.Options = DefaultCameraOptions;
        // What the unit's option read gives.
        r.Options.SourceCamSer = controller;
        r.Options.SourceCamVer = controllerVer;
        RecountCameras();
        cam.ClearRequests();
        return cam;
    }

    uint32_t VirtualOf(uint32_t source) const {
        return CP[source].VirtualCN < 0 ? kMaxCameras : static_cast<uint32_t>(CP[source].VirtualCN);
    }
};

struct PairCase {
    uint32_t unit, found;   // versions
    bool paired;
    uint32_t placeholder;   // version of the placeholder source when not paired
};

// Catches a slip in the pairing table: a valid pair given a placeholder (the
// unit would leave its system) or an invalid one accepted. A simulated
// slice reports controller version 10, a high-speed slice 73.
TEST_F(J4Pairing, PairsFollowTheTable) {
    const PairCase cases[] = {
        {31, 9, true, 0},   {31, 10, true, 0},  {31, 91, true, 0},  {31, 73, false, 10}, {32, 72, true, 0},
        {32, 73, true, 0},  {32, 91, false, 73}, {32, 9, false, 73}, {13, 10, true, 0},  {13, 91, false, 10},
    };
    for (const PairCase& c : cases) {
        SetUp();
        Simulated(0, c.found, kSourceSerial);
        Simulated(1, c.unit, 6000, kSourceSerial);
        const uint32_t before = CameraCount;
        FindJ4Connections();
        const std::string what = std::to_string(c.unit) + " with " + std::to_string(c.found);
        if (c.paired) {
            EXPECT_EQ(CP[1].SourceCN, 0u) << what;
            EXPECT_EQ(CameraCount, before) << what << ": no placeholder";
            EXPECT_EQ(CP[0].MemExtCnt, 1u) << what;
            EXPECT_EQ(CP[0].UnitCN[0], 1u) << what;
            EXPECT_EQ(CP[0].SliceCnt, c.unit == 13 ? 0u : 1u) << what;
        } else {
            ASSERT_EQ(CameraCount, before + 1) << what;
            EXPECT_EQ(CP[2].CamVer, c.placeholder) << what;
            EXPECT_EQ(CP[2].Serial, 0u) << what;
            EXPECT_EQ(CP[1].SourceCN, 2u) << what;
            EXPECT_EQ(CP[0].MemExtCnt, 0u) << what;
            EXPECT_EQ(CP[2].UnitCN[0], 1u) << what;
        }
        EXPECT_EQ(CP[0].VirtualCN, -1) << what << ": one slice makes no system camera";
        TearDown();
    }
}

// Catches a unit whose controller is missing left without a source: it gets
// one with the serial and version it stored, and the build says 109.
TEST_F(J4Pairing, AMissingControllerGetsAPlaceholderWithItsStoredIdentity) {
    Simulated(0, 16001, 7000);
    Simulated(1, 32, 6000, 5555);
    EXPECT_EQ(FindJ4Connections(), 109);
    ASSERT_EQ(CameraCount, 3u);
    EXPECT_EQ(CP[2].Serial, 5555u);
    EXPECT_EQ(CP[2].CamVer, 73u);
    EXPECT_EQ(CP[1].SourceCN, 2u);
    EXPECT_EQ(CP[0].SourceCN, 0u);
}

// Catches a unit that keeps its own geometry or maps after pairing, or one
// that loses its own memory and signal boards: the named fields stay the
// unit's, the rest and the maps are the source's.
TEST_F(J4Pairing, AUnitTakesItsSourcesBlocksAndMaps) {
    Simulated(0, 91, kSourceSerial);
    Simulated(1, 31, 6000, kSourceSerial);
    CameraRecord& s = CP[0];
    CameraRecord& u = CP[1];
    ASSERT_NE(s.pSetup, u.pSetup);
    s.Caps.xmax = 1632;
    s.Caps.maxcines = 99;
    u.Caps.maxcines = 7;
    SetAt<uint16_t>(s.pSetup, kSetupSigChannels, 0x1111);
    SetAt<uint16_t>(u.pSetup, kSetupSigChannels, 0x2222);
    s.pSetup->bytes[5000] = 0x33;
    s.pHardAdj->word[kHaMemCode] = 1;
    u.pHardAdj->word[kHaMemCode] = 2;
    s.pHardAdj->word[20] = 444;
    ASSERT_TRUE(s.pPixGainOrig && u.pPixGainOrig);
    std::fill_n(s.pPixGainOrig, s.PixGainOrigBytes / 2, uint16_t{777});
    const size_t unitGainBytes = u.PixGainOrigBytes;

    FindJ4Connections();
    EXPECT_EQ(u.SourceCN, 0u);
    EXPECT_EQ(u.Caps.xmax, 1632u);
    EXPECT_EQ(u.Caps.maxcines, 7u);
    EXPECT_EQ(GetAt<uint16_t>(u.pSetup, kSetupSigChannels), 0x2222);
    EXPECT_EQ(u.pSetup->bytes[5000], 0x33);
    EXPECT_EQ(u.pHardAdj->word[kHaMemCode], 2u);
    EXPECT_EQ(u.pHardAdj->word[20], 444u);
    // The unit keeps its own identity in its Setup (the refresh after the copy).
    EXPECT_EQ(GetAt<uint32_t>(u.pSetup, kSetupCamVer), 31u);
    EXPECT_EQ(GetAt<uint32_t>(u.pSetup, kSetupSerial), 6000u);
    const size_t copied = std::min(unitGainBytes, s.PixGainOrigBytes) / 2;
    EXPECT_TRUE(std::all_of(u.pPixGainOrig, u.pPixGainOrig + copied, [](uint16_t g) { return g == 777; }));
    EXPECT_EQ(u.PixGainOrigBytes, unitGainBytes) << "the map keeps its size";
}

// Catches a map copy sized by the unit's sensor alone: a source whose maps
// are smaller than the unit's gives only what it has (ASan sees any read
// past it), and the rest of the unit's map stays.
TEST_F(J4Pairing, MapCopiesStopAtTheSmallerMap) {
    Simulated(0, 91, kSourceSerial);
    Simulated(1, 31, 6000, kSourceSerial);
    CameraRecord& s = CP[0];
    CameraRecord& u = CP[1];
    constexpr size_t kSmall = 16;   // eight gains, eight 16-bit offsets
    std::free(s.pPixGainOrig);
    std::free(s.pPixOffOrig);
    s.pPixGainOrig = static_cast<uint16_t*>(std::malloc(kSmall));
    s.pPixOffOrig = std::malloc(kSmall);
    s.PixGainOrigBytes = s.PixOffOrigBytes = kSmall;
    std::fill_n(s.pPixGainOrig, kSmall / 2, uint16_t{777});
    std::fill_n(static_cast<uint16_t*>(s.pPixOffOrig), kSmall / 2, uint16_t{55});
    ASSERT_GT(u.PixGainOrigBytes, kSmall);
    std::fill_n(u.pPixGainOrig, u.PixGainOrigBytes / 2, uint16_t{1});
    FindJ4Connections();
    ASSERT_EQ(u.SourceCN, 0u);
    EXPECT_TRUE(std::all_of(u.pPixGainOrig, u.pPixGainOrig + kSmall / 2, [](uint16_t g) { return g == 777; }));
    EXPECT_EQ(u.pPixGainOrig[kSmall / 2], 1);
    EXPECT_EQ(static_cast<uint16_t*>(u.pPixOffOrig)[0], 55);
}

// Catches links that survive a rebuild: pairing twice gives the source its
// unit once.
TEST_F(J4Pairing, PairingAgainMakesTheLinksAfresh) {
    Simulated(0, 91, kSourceSerial);
    Simulated(1, 31, 6000, kSourceSerial);
    FindJ4Connections();
    FindJ4Connections();
    EXPECT_EQ(CP[0].MemExtCnt, 1u);
    EXPECT_EQ(CP[0].SliceCnt, 1u);
}

struct OrderCase {
    const char* what;
    int32_t positions[3];
    int32_t stored;
    bool whole;
};

// Catches slices taken in the order the pool found them instead of their
// positions, and every position that would put the wrong camera into a
// slice's place: out of the 16-entry table, taken twice, a hole below the
// highest, or a stored count the positions do not fill. Those give -289, no
// virtual camera, and units still paired with their source.
TEST_F(J4Pairing, SlicePositionsOrderTheSystemOrRefuseIt) {
    const OrderCase cases[] = {
        {"in order", {0, 1, 2}, 3, true},
        {"found in another order", {2, 0, 1}, 3, true},
        {"a position past the table", {0, 1, 16}, 3, false},
        {"a negative position", {0, -1, 2}, 3, false},
        {"two slices at one position", {0, 1, 1}, 3, false},
        {"a hole below the highest", {0, 1, 3}, 4, false},
        {"more slices stored than found", {0, 1, 2}, 4, false},
        {"fewer slices stored than found", {0, 1, 2}, 2, false},
    };
    for (const OrderCase& c : cases) {
        SetUp();
        Simulated(0, 91, kSourceSerial);
        for (uint32_t i = 0; i < 3; ++i) EthernetUnit(1 + i, 31, 6001 + i, c.positions[i], c.stored);
        const ErrCode st = FindJ4Connections();
        const CameraRecord& s = CP[0];
        for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(CP[1 + i].SourceCN, 0u) << c.what << ": still paired";
        if (c.whole) {
            EXPECT_GE(st, 0) << c.what;
            ASSERT_EQ(s.SliceCnt, 3u) << c.what;
            for (uint32_t i = 0; i < 3; ++i) {
                EXPECT_EQ(s.UnitCN[c.positions[i]], 1 + i) << c.what;
                EXPECT_EQ(CP[1 + i].SliceNr, static_cast<uint32_t>(c.positions[i])) << c.what;
            }
            const uint32_t v = VirtualOf(0);
            ASSERT_EQ(v, 4u) << c.what << ": at the next camera number";
            EXPECT_EQ(CP[v].CamVer, 310u);
            EXPECT_EQ(CP[v].SourceCN, 0u);
            EXPECT_EQ(CP[v].SliceCnt, 3u);
            EXPECT_EQ(CP[v].Serial, 1u) << "the first virtual serial";
            for (uint32_t p = 0; p < 3; ++p) EXPECT_EQ(CP[v].UnitCN[p], s.UnitCN[p]);
        } else {
            EXPECT_EQ(st, -289) << c.what;
            EXPECT_EQ(VirtualOf(0), kMaxCameras) << c.what;
            EXPECT_EQ(CameraCount, 4u) << c.what;
            EXPECT_EQ(s.MemExtCnt, 3u) << c.what;
        }
        TearDown();
    }
}

// Catches "hw.j4cver" written to a unit whose firmware does not know it.
TEST_F(J4Pairing, ControllerVersionIsWrittenFromFirmware304) {
    for (uint32_t firmware : {303u, 304u, 700u}) {
        SetUp();
        Simulated(0, 91, kSourceSerial);
        // The unit stored an older controller (9): the pairing corrects it.
        qvcam::Camera& unit = EthernetUnit(1, 31, 6001, 0, 1, firmware, kSourceSerial, 9);
        FindJ4Connections();
        EXPECT_EQ(CP[1].SourceCN, 0u) << firmware;
        const std::vector<std::string> log = unit.Requests();
        const bool written =
            std::any_of(log.begin(), log.end(), [](const std::string& l) { return l.find("set hw.j4cver") == 0; });
        EXPECT_EQ(written, firmware >= 304) << firmware;
        if (firmware >= 304) {
            ASSERT_TRUE(unit.GetVar("hw.j4cver").has_value());
            EXPECT_EQ(*unit.GetVar("hw.j4cver"), "91");
        }
        TearDown();
    }
}

// Catches a memory unit ordered among the slices: it comes last, counted in
// the units and not in the slices.
TEST_F(J4Pairing, TheMemoryUnitComesLast) {
    Simulated(0, 91, kSourceSerial);
    EthernetUnit(1, 13, 6000, 0, 0);
    EthernetUnit(2, 31, 6001, 1, 2);
    EthernetUnit(3, 31, 6002, 0, 2);
    FindJ4Connections();
    const CameraRecord& s = CP[0];
    EXPECT_EQ(s.SliceCnt, 2u);
    EXPECT_EQ(s.MemExtCnt, 3u);
    EXPECT_EQ(s.UnitCN[0], 3u);
    EXPECT_EQ(s.UnitCN[1], 2u);
    EXPECT_EQ(s.UnitCN[2], 1u);
    uint32_t memory = 0;
    EXPECT_EQ(QvGetJ4Info(0, kJ4InfoMemoryUnit, &memory), 0);
    EXPECT_EQ(memory, 1u);
    ASSERT_EQ(VirtualOf(0), 4u);
    EXPECT_EQ(CP[4].MemExtCnt, 3u);
}

// Catches a virtual camera or a placeholder written past the 63 records:
// with the array full both are refused with -258, and the units keep the
// links they had.
TEST_F(J4Pairing, AFullPoolRefusesPlaceholderAndVirtualCamera) {
    Simulated(0, 91, kSourceSerial);
    EthernetUnit(1, 31, 6001, 0, 2);
    EthernetUnit(2, 31, 6002, 1, 2);
    EthernetUnit(3, 31, 6003, 0, 1, 700, 4242);   // its controller is not in the pool
    for (uint32_t cn = 4; cn < kMaxCameras; ++cn) {
        CP[cn].SlotInUse = 1;
        CP[cn].Serial = 100000 + cn;
    }
    RecountCameras();
    ASSERT_EQ(CameraCount, kMaxCameras);
    EXPECT_EQ(FindJ4Connections(), -258);
    EXPECT_EQ(CP[3].SourceCN, 3u) << "no placeholder: the unit stays alone";
    EXPECT_EQ(CP[1].SourceCN, 0u);
    EXPECT_EQ(CP[0].SliceCnt, 2u);
    EXPECT_EQ(CP[0].VirtualCN, -1);
    for (uint32_t cn = 4; cn < kMaxCameras; ++cn) {
        EXPECT_NE(CP[cn].CamVer, 310u);
        CP[cn].SlotInUse = 0;
        CP[cn].Serial = 0;
    }
}

// Catches the virtual camera writing its copies into the default blocks
// that every simulated camera points at, and its maps copied past either
// record's maps.
TEST_F(J4Pairing, TheVirtualCameraOwnsItsBlocks) {
    Simulated(0, 91, kSourceSerial);
    EthernetUnit(1, 31, 6001, 0, 2);
    EthernetUnit(2, 31, 6002, 1, 2);
    const ::Setup before = DefaultSetup;
    const HardAdj hardBefore = DefaultHardAdj;
    ASSERT_GE(FindJ4Connections(), 0);
    const uint32_t v = VirtualOf(0);
    ASSERT_LT(v, kMaxCameras);
    EXPECT_NE(CP[v].pSetup, &DefaultSetup);
    EXPECT_NE(CP[v].pHardAdj, &DefaultHardAdj);
    EXPECT_NE(CP[v].CineParams, DefaultCineParams);
    EXPECT_EQ(GetAt<uint32_t>(CP[v].pSetup, kSetupCamVer), 310u);
    EXPECT_EQ(std::memcmp(&before, &DefaultSetup, sizeof before), 0);
    EXPECT_EQ(std::memcmp(&hardBefore, &DefaultHardAdj, sizeof hardBefore), 0);
    // The slices' maps went into the units' own blocks, not the defaults.
    EXPECT_NE(CP[1].pSetup, &DefaultSetup);
}

}  // namespace
