// The copy of the settings in a camera's non-volatile memory: the camera
// form of the offsets, what the emulated older camera holds after a write
// and gives back on a read, the commands each firmware and model gets, the
// failures that must leave the record alone, the gain normalisation, and
// the Qv16 maps that travel as files (through stand-in copies here; the real
// SSH copies are in tests/ssh).
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "diag/debug_log.h"
#include "diag/log_sink.h"
#include "qvcon/diag.h"
#include "settings/calib_pgm.h"
#include "QvInt.h"
#include "settings/stg_flash.h"
#include "stg_fixture.h"

namespace {

using stgtest::Bytes;
using stgtest::FileBytes;
using stgtest::RecordSnapshot;

constexpr uint32_t kOlder = 0;   // the emulated older camera (model 7, 800 x 600)
constexpr uint32_t kSim = 3;     // a record without connection
constexpr uint32_t kQv16 = 4;    // an emulated Qv16 camera
constexpr uint32_t kArea1 = 8192;
constexpr uint32_t kW = 800, kH = 600, kPixels = kW * kH;

// ---- The camera form of the offsets ----

// b >= 9: rotated left by 16 - b (0 above 16), then big-endian. Every code
// of each row must come back.
TEST(FlashCameraForm, RowsAndEveryCodeRoundTrips) {
    struct Row {
        uint32_t bits;
        uint16_t host;
        uint8_t first, second;   // the two bytes in flash
    };
    const Row rows[] = {
        {9, 0x0123, 0x91, 0x80},    // 0x0123 << 7 = 0x9180
        {12, 0x0123, 0x12, 0x30},   // 0x0123 << 4 = 0x1230
        {12, 0xF001, 0x00, 0x1F},   // the top nibble wraps round to the bottom
        {16, 0x0123, 0x01, 0x23},   // only swapped
        {17, 0x0123, 0x01, 0x23},   // no rotation above 16 bits
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bits);
        const uint16_t camera = OffsetToCameraForm(row.host, row.bits);
        uint8_t bytes[2];
        std::memcpy(bytes, &camera, 2);
        EXPECT_EQ(bytes[0], row.first);
        EXPECT_EQ(bytes[1], row.second);
        for (uint32_t v = 0; v <= 0xFFFF; ++v) {
            const auto code = static_cast<uint16_t>(v);
            if (OffsetFromCameraForm(OffsetToCameraForm(code, row.bits), row.bits) != code) {
                ADD_FAILURE() << "code " << v << " does not come back";
                break;
            }
        }
    }
}

// ---- Stand-ins for the Qv16 file copies ----

struct FakeCopies {
    struct Call {
        bool download, offsets, second;
        std::string path;
    };
    std::vector<Call> calls;
    Bytes cameraFile;     // what a download puts at the local path
    Bytes uploaded;       // what the last upload found there
    ErrCode code = 0;     // the copy's code
};
FakeCopies* gFake = nullptr;

ErrCode FakeDownload(uint32_t, bool offsets, bool second, const char* path) {
    gFake->calls.push_back({true, offsets, second, path});
    if (gFake->code < 0) return gFake->code;
    stgtest::WriteBytes(path, gFake->cameraFile);
    return gFake->code;
}
ErrCode FakeUpload(uint32_t, bool offsets, const char* path) {
    gFake->calls.push_back({false, offsets, false, path});
    gFake->uploaded = FileBytes(path);
    return gFake->code;
}
std::atomic<int> gInvalidated{0};
void CountInvalidate(uint32_t) { ++gInvalidated; }

// A PGM file as the format describes it, written here.
Bytes Pgm(uint32_t w, uint32_t h, const std::vector<uint16_t>& values) {
    const std::string head = "P5 " + std::to_string(w) + " " + std::to_string(h) + " 65535\n";
    Bytes b(head.begin(), head.end());
    for (uint16_t v : values) b.push_back(static_cast<uint8_t>(v >> 8)), b.push_back(static_cast<uint8_t>(v));
    return b;
}

class StgFlash : public stgtest::StgTest {
protected:
    void SetUp() override {
        StgTest::SetUp();
        saved_ = FlashHooks();
        gFake = &fake_;
        gInvalidated = 0;
    }
    void TearDown() override {
        SetFlashCopyHooks(saved_);
        gFake = nullptr;
        StgTest::TearDown();
    }
    void UseFakeCopies() { SetFlashCopyHooks({FakeDownload, FakeUpload, CountInvalidate}); }

    // Maps with a pattern of their own: offsets 12-bit codes, gains around 1.0.
    void FillMaps(uint32_t cn, uint32_t seed = 0) {
        CameraRecord& r = CP[cn];
        auto* off = static_cast<uint16_t*>(r.pPixOffOrig);
        for (size_t i = 0; i < r.PixOffOrigBytes / 2; ++i) off[i] = static_cast<uint16_t>((i * 7 + seed) & 0xFFF);
        for (size_t i = 0; i < r.PixGainOrigBytes / 2; ++i)
            r.pPixGainOrig[i] = static_cast<uint16_t>(16000 + (i * 13 + seed) % 800);
    }
    // The requests that are not flash chunks.
    static std::vector<std::string> Commands(const qvcam::Camera& cam) {
        std::vector<std::string> out;
        for (const std::string& line : cam.Requests())
            if (line.rfind("wrset", 0) != 0 && line.rfind("rdset", 0) != 0) out.push_back(line);
        return out;
    }
    static bool HasRequest(const qvcam::Camera& cam, const std::string& prefix) {
        const auto req = cam.Requests();
        return std::any_of(req.begin(), req.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    }
    // An emulated Qv16 camera of the given model in record kQv16.
    qvcam::Camera& Qv16Camera(uint32_t model) {
        qvcam::Camera& cam = StartCamera("127.0.0.5", 30001, model);
        Attach(kQv16, cam);
        CP[kQv16].Caps.mdepths = 0x1000;   // 12-bit memory: offsets scaled by 65535 / 4095
        CP[kQv16].Caps.xmax = 1280;        // the emulated sensor, for the models without a full size of their own
        CP[kQv16].Caps.ymax = 800;
        CP[kQv16].FirmwareVersion = 700;
        return cam;
    }

    FlashCopyHooks saved_{};
    FakeCopies fake_;
};

// ---- The whole copy against the older emulated camera ----

// The image in area 0 with its header sums over the maps in host form,
// both maps in area 1 (offsets of 12 bits in camera form), and a read that
// gives back the Setup's flash part, the HardAdj and both maps exactly.
TEST_F(StgFlash, WriteThenReadGivesTheCopyBack) {
    qvcam::Camera& cam = OlderCamera(kOlder);
    CameraRecord& r = CP[kOlder];
    r.pHardAdj->word[kHaOffsetBits] = 12;
    FillMaps(kOlder);
    const Bytes offsets(static_cast<uint8_t*>(r.pPixOffOrig), static_cast<uint8_t*>(r.pPixOffOrig) + 2 * kPixels);
    const Bytes gains(reinterpret_cast<uint8_t*>(r.pPixGainOrig), reinterpret_cast<uint8_t*>(r.pPixGainOrig) + 2 * kPixels);
    const HardAdj hardAdj = *r.pHardAdj;
    ASSERT_EQ(QvfWriteStgFlash(kOlder, 0), qv::kOk);

    const std::string area0 = cam.FlashBytes(0, 8012);
    const auto* img = reinterpret_cast<const uint8_t*>(area0.data());
    EXPECT_EQ(area0.substr(0, 3), "STX");
    EXPECT_EQ(GetAt<uint32_t>(img, 32), 6984u) << "the flash form of the Setup";
    EXPECT_EQ(GetAt<uint32_t>(img, 40), 88u + 6984u);
    EXPECT_EQ(img[60], stgtest::Sum(offsets.data(), offsets.size())) << "the host form's sum";
    EXPECT_EQ(img[72], stgtest::Sum(gains.data(), gains.size()));
    const std::string area1 = cam.FlashBytes(kArea1, 4 * kPixels);
    // Offset i = (7i) & 0xFFF in camera form: (v << 4) big-endian.
    for (uint32_t i : {0u, 1u, 1000u, kPixels - 1}) {
        const uint16_t v = static_cast<uint16_t>((i * 7) & 0xFFF) << 4;
        EXPECT_EQ(static_cast<uint8_t>(area1[2 * i]), v >> 8) << i;
        EXPECT_EQ(static_cast<uint8_t>(area1[2 * i + 1]), v & 0xFF) << i;
    }
    EXPECT_EQ(0, std::memcmp(area1.data() + 2 * kPixels, gains.data(), gains.size())) << "gains as they are";

    // Everything the read fills is poisoned first.
    std::memset(r.pSetup, 0xA5, sizeof(::Setup));
    std::memset(r.pHardAdj, 0xA5, sizeof(HardAdj));
    r.pHardAdj->word[kHaOffsetBits] = 12;
    std::memset(r.pPixOffOrig, 0xA5, r.PixOffOrigBytes);
    std::memset(r.pPixGainOrig, 0xA5, r.PixGainOrigBytes);
    ASSERT_EQ(QvfReadStgFlash(kOlder, 0), qv::kOk);
    // The Setup's flash part, its older fields brought up to date as after
    // any settings read.
    auto setup = std::make_unique<::Setup>();
    std::memset(setup.get(), 0, sizeof(::Setup));
    std::memcpy(setup.get(), img + 88, 6984);
    HardAdj ha = hardAdj;
    cvQvfUpdateOldStructures(setup.get(), &ha);
    EXPECT_EQ(0, std::memcmp(r.pSetup, setup.get(), sizeof(::Setup)));
    EXPECT_EQ(0, std::memcmp(r.pHardAdj, &hardAdj, sizeof(HardAdj)));
    EXPECT_EQ(0, std::memcmp(r.pPixOffOrig, offsets.data(), offsets.size()));
    EXPECT_EQ(0, std::memcmp(r.pPixGainOrig, gains.data(), gains.size()));
}

// Offsets below 9 bits go to flash as the host holds them.
TEST_F(StgFlash, EightBitOffsetsAreStoredAsTheyAre) {
    qvcam::Camera& cam = OlderCamera(kOlder);
    CameraRecord& r = CP[kOlder];
    r.pHardAdj->word[kHaOffsetBits] = 8;
    FillMaps(kOlder, 5);
    ASSERT_EQ(QvfWriteOffFlash(kOlder, 0), qv::kOk);
    EXPECT_EQ(0, std::memcmp(cam.FlashBytes(kArea1, 2 * kPixels).data(), r.pPixOffOrig, 2 * kPixels));
}

// Shift held down: the old short form, a 1,596-byte Setup, one 2,624-byte
// write; without it the 8,012-byte buffer in two chunks.
TEST_F(StgFlash, ShortFormPutsTheShortSetupInArea0) {
    qvcam::Camera& cam = OlderCamera(kOlder);
    plat::SetKeyPressed(0x10, true);
    ASSERT_EQ(QvfWriteStg1Flash(kOlder), qv::kOk);
    plat::SetKeyPressed(0x10, false);
    const std::string area0 = cam.FlashBytes(0, 88);
    const auto* h = reinterpret_cast<const uint8_t*>(area0.data());
    EXPECT_EQ(GetAt<uint32_t>(h, 32), 1596u);
    EXPECT_EQ(GetAt<uint32_t>(h, 40), 88u + 1596u);
    EXPECT_TRUE(HasRequest(cam, "wrset {addr:0, len:2624, "));
    cam.ClearRequests();
    ASSERT_EQ(QvfWriteStg1Flash(kOlder), qv::kOk);
    EXPECT_TRUE(HasRequest(cam, "wrset {addr:0, len:4096, "));
    EXPECT_TRUE(HasRequest(cam, "wrset {addr:4096, len:3916, "));
    EXPECT_FALSE(HasRequest(cam, "wrset {addr:8192")) << "the image write touches area 0 only";
}

// ---- What each firmware and model gets ----

// The commands of a whole write, without the flash chunks and reads: the
// update commands from firmware 323, the half-clock option above 420 on the
// half-clock models and the timing words from 451 on version 73, each
// followed by the capability read ("get info" requests before "wupdate").
TEST_F(StgFlash, CommandsByFirmwareAndModel) {
    qvcam::Camera& cam = OlderCamera(kOlder);
    struct Row {
        uint32_t camVer, firmware;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {7, 322, {}},
        {7, 323, {"bupdate", "wupdate"}},
        {91, 420, {"bupdate", "wupdate"}},
        {91, 421, {"bupdate", "set hw.half:1", "wupdate"}},
        {73, 450, {"bupdate", "wupdate"}},
        {73, 451, {"bupdate", "set hw.reslong:31", "set hw.smppw:32", "set hw.prepw:33", "set hw.presmpd:34", "wupdate"}},
    };
    constexpr const char* kOptions[] = {"set hw.half:", "set hw.reslong:", "set hw.smppw:", "set hw.prepw:",
                                        "set hw.presmpd:"};
    CameraRecord& r = CP[kOlder];
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.camVer) + " firmware " + std::to_string(row.firmware));
        r.CamVer = row.camVer;
        r.FirmwareVersion = row.firmware;
        r.pHardAdj->word[kHaHalfClock] = 1;
        for (int w = 231; w <= 234; ++w) r.pHardAdj->word[w] = static_cast<uint32_t>(w - 200);
        cam.ClearRequests();
        EXPECT_GE(QvfWriteStgFlash(kOlder, 0), 0);
        std::vector<std::string> seen;
        bool capabilitiesRead = false;   // camera reads after the maps
        for (const std::string& c : Commands(cam)) {
            const bool option = std::any_of(std::begin(kOptions), std::end(kOptions),
                                            [&](const char* o) { return c.rfind(o, 0) == 0; });
            if (c == "bupdate" || c == "wupdate" || option) seen.push_back(c);
            if (c.rfind("get info.", 0) == 0 && !seen.empty()) capabilitiesRead = true;
        }
        EXPECT_EQ(seen, row.expected);
        const bool pushed = std::any_of(seen.begin(), seen.end(), [](const std::string& c) { return c[0] == 's'; });
        EXPECT_EQ(capabilitiesRead, pushed) << "the capabilities are read again after the options";
    }
    r.CamVer = 7;
}

// Without a progress of the caller's and with EnableDllMessages bit 0, each
// map gets a message window of its own with the Part's texts (logged, as
// every window here).
TEST_F(StgFlash, ProgressWindowsWithoutACallersProgress) {
    OlderCamera(kOlder);
    FillMaps(kOlder);
    ResetLogForTest();
    DebSetRegistryVal("qvcon", 1);
    OpenLog();
    EnableDllMessages = 1;
    const ErrCode written = QvfWriteStgFlash(kOlder, 0);
    const ErrCode read = QvfReadStgFlash(kOlder, 0);
    EnableDllMessages = 0;
    CloseLog();
    DebSetRegistryVal("qvcon", 0);
    const Bytes logBytes = FileBytes(Path("QvCon.log"));
    const std::string log(logBytes.begin(), logBytes.end());
    ResetLogForTest();
    EXPECT_EQ(written, qv::kOk);
    EXPECT_EQ(read, qv::kOk);
    auto count = [&](const std::string& text) {
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("Quorvan is writing the settings to the camera nonvolatile memory."), 2u) << log;
    EXPECT_EQ(count("Quorvan is reading the settings from the camera nonvolatile memory."), 2u);
}

// A record without connection: 100 from every call, nothing sent; a
// camera number out of range: -292.
TEST_F(StgFlash, WithoutConnectionNothingIsSent) {
    qvcam::Camera& cam = OlderCamera(kOlder);
    SimRecord(kSim);
    uint8_t header[88];
    const RecordSnapshot before = RecordSnapshot::Of(kSim);
    for (uint32_t cn : {kSim, kMaxCameras}) {
        const ErrCode expected = cn == kSim ? qv::kSimulated : qv::kBadCameraNumber;
        EXPECT_EQ(QvfWriteStgFlash(cn, 0), expected);
        EXPECT_EQ(QvWriteStgFlash(cn, 0), expected);
        EXPECT_EQ(QvfWriteOffFlash(cn, 0), expected);
        EXPECT_EQ(QvfWriteStg1Flash(cn), expected);
        EXPECT_EQ(QvfReadStgFlash(cn, 0), expected);
        EXPECT_EQ(QvReadStgFlash(cn, 0), expected);
        EXPECT_EQ(QvfReadStg1Flash(cn, header), expected);
    }
    EXPECT_TRUE(RecordSnapshot::Of(kSim) == before);
    EXPECT_TRUE(cam.Requests().empty());
    EXPECT_EQ(QvfReadStg1Flash(kOlder, nullptr), qv::kNullPointer);
}

// ---- Failures that must leave the record alone ----

// An image read that is refused or cut short: -255, Setup, HardAdj and maps
// as they were, and no map asked for.
TEST_F(StgFlash, FailedImageReadChangesNothing) {
    qvcam::Camera& cam = OlderCamera(kOlder);
    FillMaps(kOlder);
    ASSERT_EQ(QvfWriteStgFlash(kOlder, 0), qv::kOk);
    FillMaps(kOlder, 99);
    for (qvcam::FlashFault fault : {qvcam::FlashFault::BadReply, qvcam::FlashFault::ShortRead}) {
        SCOPED_TRACE(static_cast<int>(fault));
        cam.SetFlashFault(fault);
        cam.ClearRequests();
        const RecordSnapshot before = RecordSnapshot::Of(kOlder);
        EXPECT_EQ(QvfReadStgFlash(kOlder, 0), qv::kFlashContentBad);
        EXPECT_TRUE(RecordSnapshot::Of(kOlder) == before);
        EXPECT_FALSE(HasRequest(cam, "rdset {addr:8192")) << "a map read after a failed image";
    }
    cam.SetFlashFault(qvcam::FlashFault::None);
    // Area 0 never written: nothing that looks like an image.
    cam.SetFlashBytes(0, std::string(88, '\xFF'));
    const RecordSnapshot before = RecordSnapshot::Of(kOlder);
    EXPECT_EQ(QvfReadStgFlash(kOlder, 0), qv::kFlashContentBad);
    EXPECT_TRUE(RecordSnapshot::Of(kOlder) == before);
}

// A map whose bytes no longer give the header's sum: -256 for the offsets,
// -257 for the gains, the maps read kept. The four-head camera reads
// without either.
TEST_F(StgFlash, BadMapSumsKeepTheMapsRead) {
    qvcam::Camera& cam = OlderCamera(kOlder);
    CameraRecord& r = CP[kOlder];
    struct Row {
        uint32_t camVer;
        uint32_t flipAt;   // flash address of the flipped byte
        ErrCode expected;
    };
    const Row rows[] = {
        {7, kArea1 + 10, qv::kFlashOffsetsCheckSum},
        {7, kArea1 + 2 * kPixels + 10, qv::kFlashGainsCheckSum},
        {62, kArea1 + 10, qv::kOk},
        {62, kArea1 + 2 * kPixels + 10, qv::kOk},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.camVer) + " at " + std::to_string(row.flipAt));
        r.CamVer = row.camVer;
        r.pHardAdj->word[kHaOffsetBits] = 8;
        FillMaps(kOlder);
        ASSERT_GE(QvfWriteStgFlash(kOlder, 0), 0);
        std::string b = cam.FlashBytes(row.flipAt, 1);
        b[0] = static_cast<char>(b[0] ^ 0x01);
        cam.SetFlashBytes(row.flipAt, b);
        const std::string area1 = cam.FlashBytes(kArea1, 4 * kPixels);
        FillMaps(kOlder, 3);
        const ErrCode st = QvfReadStgFlash(kOlder, 0);
        if (row.expected == qv::kOk) {
            // The four-head camera's factory reads may fail against this
            // emulated model; a sum code would come after them and win.
            EXPECT_NE(st, qv::kFlashOffsetsCheckSum);
            EXPECT_NE(st, qv::kFlashGainsCheckSum);
        } else {
            EXPECT_EQ(st, row.expected);
        }
        EXPECT_EQ(0, std::memcmp(r.pPixOffOrig, area1.data(), 2 * kPixels)) << "the offsets read are kept";
        EXPECT_EQ(0, std::memcmp(r.pPixGainOrig, area1.data() + 2 * kPixels, 2 * kPixels)) << "the gains read are kept";
    }
    r.CamVer = 7;
}

// A camera added without a settings file takes its whole flash copy, maps
// included, and the file is written from it.
TEST_F(StgFlash, AddingACameraWithoutFileTakesTheFlashCopy) {
    OlderCamera(kOlder);
    CameraRecord& r = CP[kOlder];
    FillMaps(kOlder, 41);
    const Bytes offsets(static_cast<uint8_t*>(r.pPixOffOrig), static_cast<uint8_t*>(r.pPixOffOrig) + 2 * kPixels);
    const Bytes gains(reinterpret_cast<uint8_t*>(r.pPixGainOrig), reinterpret_cast<uint8_t*>(r.pPixGainOrig) + 2 * kPixels);
    ASSERT_EQ(QvfWriteStgFlash(kOlder, 0), qv::kOk);
    std::filesystem::remove(Path("21001.stg"));
    FillMaps(kOlder, 7);
    AddCamera(kOlder, 0, 0);
    EXPECT_EQ(0, std::memcmp(r.pPixOffOrig, offsets.data(), offsets.size()));
    EXPECT_EQ(0, std::memcmp(r.pPixGainOrig, gains.data(), gains.size()));
    const Bytes file = FileBytes(Path("21001.stg"));
    ASSERT_EQ(file.size(), 11444u + 4 * kPixels) << "the settings file was written";
    EXPECT_EQ(0, std::memcmp(file.data() + 11444, offsets.data(), offsets.size()));
    EXPECT_EQ(0, std::memcmp(file.data() + 11444 + 2 * kPixels, gains.data(), gains.size()));
}

// ---- Gain normalisation ----

// The mean of the good gains becomes 16,384; 65535 (a bad pixel) stays;
// a map without good gains, or of zeros only, stays as it is; a gain that
// would pass 65,534 is kept at 65,534.
TEST_F(StgFlash, NormalizeGainsRows) {
    SimRecord(kSim, 16001, 8, 4);
    struct Row {
        const char* what;
        std::vector<uint16_t> in, out;   // 32 gains, the rest repeating the last
    };
    auto fill = [](std::initializer_list<uint16_t> head, uint16_t rest) {
        std::vector<uint16_t> v(head);
        v.resize(32, rest);
        return v;
    };
    const Row rows[] = {
        {"half of unity everywhere", fill({}, 8192), fill({}, 16384)},
        {"bad pixels stay", fill({65535, 65535}, 8192), fill({65535, 65535}, 16384)},
        // mean 24,576 (1.5): 16384 / 1.5 = 10922.67 -> 10923, 32768 / 1.5 = 21845.33 -> 21845
        {"rounded to the nearest", fill({16384, 32768}, 24576), fill({10923, 21845}, 16384)},
        {"zeros only", fill({}, 0), fill({}, 0)},
        {"bad pixels only", fill({}, 65535), fill({}, 65535)},
        // mean (60000 + 31 x 1000) / 32 = 2843.75: 60000 -> 345,679, kept at
        // 65,534; 1000 -> 5761.3 -> 5761
        {"beyond the largest gain", fill({60000}, 1000), fill({65534}, 5761)},
    };
    CameraRecord& r = CP[kSim];
    ASSERT_EQ(r.PixGainOrigBytes, 64u);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::copy(row.in.begin(), row.in.end(), r.pPixGainOrig);
        NormalizeGains(kSim);
        EXPECT_EQ(std::vector<uint16_t>(r.pPixGainOrig, r.pPixGainOrig + 32), row.out);
    }
}

// A Qv16 settings file of a build before 718 kept raw gains: they are
// normalised on reading; from 718 on they are taken as they are.
TEST_F(StgFlash, Qv16SettingsFilesBefore718AreNormalized) {
    SimRecord(kSim, 16001, 8, 4, 21001);
    for (uint32_t build : {717u, 718u}) {
        SCOPED_TRACE(build);
        stgtest::FileSpec spec;
        spec.camVer = 16001;
        spec.build = build;
        Bytes f = stgtest::MakeStgFile(spec);
        const stgtest::FileParts p = stgtest::PartsOf(spec);
        for (size_t i = 0; i < 32; ++i) SetAt<uint16_t>(&f[p.gains], 2 * i, static_cast<uint16_t>(4096 * (1 + i % 2)));
        stgtest::FixSums(f, spec);
        const std::string path = Path("q16.stg");
        stgtest::WriteBytes(path, f);
        QvfReadStgFile(kSim, path.c_str());
        const CameraRecord& r = CP[kSim];
        // 4096 and 8192 alternate: mean 6144 (0.375) -> 10923 and 21845.
        const uint16_t first = build == 717 ? 10923 : 4096, second = build == 717 ? 21845 : 8192;
        EXPECT_EQ(r.pPixGainOrig[0], first);
        EXPECT_EQ(r.pPixGainOrig[1], second);
    }
}

// ---- Qv16 maps as files ----

// Offsets go left-aligned (maxPix 4095 of "mdepths" 0x1000), gains as they
// are; the local file is gone after each copy and the progress reads 60
// then 100 (the gains 10 first); no offsets for a version that keeps its
// own, until the offsets-only write.
TEST_F(StgFlash, Qv16WritesUploadFilesAndCommands) {
    UseFakeCopies();
    qvcam::Camera& cam = Qv16Camera(13001);
    CameraRecord& r = CP[kQv16];
    const uint32_t w = 2048, h = 1952;   // the 13001 full sensor
    std::vector<uint16_t> gains(size_t{w} * h, 16384);
    gains[0] = 65535;
    gains[1] = 20000;
    r.pPixGainOrig = gains.data();
    r.PixGainOrigBytes = gains.size() * 2;
    std::vector<uint16_t> offsets(size_t{w} * h, 0);
    offsets[0] = 2000;
    offsets[1] = 4095;
    r.pPixOffOrig = offsets.data();
    r.PixOffOrigBytes = offsets.size() * 2;

    cam.ClearRequests();
    EXPECT_EQ(QvfWriteStgFlash(kQv16, 0), qv::kOk);
    ASSERT_EQ(fake_.calls.size(), 1u) << "13001 keeps its own offsets";
    EXPECT_FALSE(fake_.calls[0].offsets);
    EXPECT_EQ(fake_.calls[0].path, Path("gains-13001"));
    EXPECT_FALSE(std::filesystem::exists(fake_.calls[0].path)) << "the local file stays behind";
    Bytes expected = Pgm(w, h, gains);
    EXPECT_TRUE(fake_.uploaded == expected);
    EXPECT_EQ(Commands(cam), (std::vector<std::string>{"bupdate", "get defc.bin", "wupdate"}));
    EXPECT_FALSE(HasRequest(cam, "wrset")) << "a Qv16 camera keeps no settings image";

    fake_.calls.clear();
    cam.ClearRequests();
    std::vector<uint32_t> percents;
    static std::vector<uint32_t>* seen = nullptr;
    seen = &percents;
    auto record = [](uint32_t, uint32_t percent) -> int32_t {
        seen->push_back(percent);
        return 1;
    };
    EXPECT_EQ(QvfWriteOffFlash(kQv16, reinterpret_cast<ProgressCallback>(+record)), qv::kOk);
    ASSERT_EQ(fake_.calls.size(), 1u);
    EXPECT_TRUE(fake_.calls[0].offsets);
    EXPECT_EQ(fake_.calls[0].path, Path("offsets-13001"));
    ASSERT_GE(fake_.uploaded.size(), 20u);
    const size_t at = std::string("P5 2048 1952 65535\n").size();
    EXPECT_EQ(fake_.uploaded[at] << 8 | fake_.uploaded[at + 1], 32007) << "2000 left-aligned from 12 bits";
    EXPECT_EQ(fake_.uploaded[at + 2] << 8 | fake_.uploaded[at + 3], 65534) << "the largest offset stays an offset";
    EXPECT_EQ(percents, (std::vector<uint32_t>{60, 100, 100}));
    EXPECT_GE(gInvalidated.load(), 1) << "new offsets drop the corrected-image caches";
    EXPECT_EQ(Commands(cam), (std::vector<std::string>{"get defc.bin", "bupdate", "wupdate"}));

    fake_.calls.clear();
    percents.clear();
    EXPECT_EQ(WriteGainsToFlash(kQv16, reinterpret_cast<ProgressCallback>(+record), gains.data(), 0,
                                static_cast<uint32_t>(gains.size() * 2)),
              qv::kOk);
    EXPECT_EQ(percents, (std::vector<uint32_t>{10, 60, 100}));
    EXPECT_EQ(WriteGainsToFlash(kQv16, 0, gains.data(), 0, 100), qv::kImproperArg) << "a map smaller than the sensor";
    r.pPixGainOrig = nullptr, r.PixGainOrigBytes = 0, r.pPixOffOrig = nullptr, r.PixOffOrigBytes = 0;
}

// The names of the files: ".b2" when "defc.bin" reads 2 on the versions
// that keep their own offsets, "offsets2" only on the camera's side, and a
// second-offsets read asked for with a nonzero area offset.
TEST_F(StgFlash, Qv16FileNamesAndTheSecondOffsets) {
    UseFakeCopies();
    qvcam::Camera& cam = Qv16Camera(12001);
    cam.SetVar("defc.bin", "2");
    EXPECT_EQ(CamCalibFileName(kQv16, false, false), "gains-12001.b2");
    EXPECT_EQ(CamCalibFileName(kQv16, true, false), "offsets-12001.b2");
    EXPECT_EQ(CamCalibFileName(kQv16, true, true), "offsets2-12001.b2");
    EXPECT_EQ(GetLocalQv16CalibFilePath(kQv16, true), Path("offsets-12001.b2"));
    EXPECT_EQ(GetLocalQv16CalibFilePath(kQv16, false), Path("gains-12001.b2"));
    cam.SetVar("defc.bin", "0");
    EXPECT_EQ(CamCalibFileName(kQv16, true, true), "offsets2-12001");

    // 1280 x 960: the camera's second offsets file holds 32007 everywhere.
    const uint32_t w = 1280, h = 960;
    fake_.cameraFile = Pgm(w, h, std::vector<uint16_t>(size_t{w} * h, 32007));
    std::vector<uint16_t> map(size_t{w} * h, 7);
    EXPECT_EQ(ReadOffsetsFromFlash(kQv16, 0, map.data(), 2 * w * h, 2 * w * h), qv::kOk);
    ASSERT_EQ(fake_.calls.size(), 1u);
    EXPECT_TRUE(fake_.calls[0].second);
    EXPECT_EQ(fake_.calls[0].path, Path("offsets-12001"));
    EXPECT_FALSE(std::filesystem::exists(fake_.calls[0].path));
    EXPECT_EQ(std::count(map.begin(), map.end(), 2000), static_cast<long>(map.size()));

    // A failed copy: its code, the map as it was, no local file.
    fake_.code = qv::kCameraUpdateFailed;
    std::fill(map.begin(), map.end(), 7);
    EXPECT_EQ(ReadGainsFromFlash(kQv16, 0, map.data(), 0, 2 * w * h), qv::kCameraUpdateFailed);
    EXPECT_EQ(std::count(map.begin(), map.end(), 7), static_cast<long>(map.size()));
    EXPECT_FALSE(std::filesystem::exists(Path("gains-12001")));
}

// A Qv16 version without a second offsets file: the first one is fetched
// and refused with -2000, the map stays as it was.
TEST_F(StgFlash, Qv16SecondOffsetsOnAnotherVersionIsRefused) {
    UseFakeCopies();
    qvcam::Camera& cam = Qv16Camera(16001);
    cam.ClearRequests();
    const uint32_t w = CP[kQv16].Caps.xmax, h = CP[kQv16].Caps.ymax;
    ASSERT_GT(w * h, 0u);
    fake_.cameraFile = Pgm(w, h, std::vector<uint16_t>(size_t{w} * h, 32007));
    std::vector<uint16_t> map(size_t{w} * h, 7);
    EXPECT_EQ(ReadOffsetsFromFlash(kQv16, 0, map.data(), 2 * w * h, 2 * w * h), qv::kNotACineHandle);
    ASSERT_EQ(fake_.calls.size(), 1u);
    EXPECT_FALSE(fake_.calls[0].second);
    EXPECT_EQ(std::count(map.begin(), map.end(), 7), static_cast<long>(map.size()));
    EXPECT_FALSE(std::filesystem::exists(fake_.calls[0].path));
    EXPECT_FALSE(HasRequest(cam, "get defc.bin")) << "16001 has no binned files";
    // The first offsets file with area offset 0 is taken.
    EXPECT_EQ(ReadOffsetsFromFlash(kQv16, 0, map.data(), 0, 2 * w * h), qv::kOk);
    EXPECT_EQ(map[0], 2000);
}

}  // namespace
