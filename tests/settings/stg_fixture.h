// Settings-file tests: simulated records with small maps of their own, an
// emulated older camera added as a connected record, and settings images
// built here from the documented layout (not by the library's writer), so
// the reader and the writer are each checked against the layout.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/block_layout.h"
#include "core/caller_version.h"
#include "core/camera_record.h"
#include "core/library_state.h"
#include "platform/dialog.h"
#include "platform/files.h"
#include "pool/add_camera.h"
#include "pool/record_lifecycle.h"
#include "settings/host_time_zone.h"
#include "settings/stg_file.h"
#include "transport/emu_fixture.h"

namespace stgtest {

using Bytes = std::vector<uint8_t>;

inline Bytes FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const Bytes& b) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

inline uint8_t Sum(const uint8_t* p, size_t n) {
    uint8_t s = 0;
    for (size_t i = 0; i < n; ++i) s = static_cast<uint8_t>(s + p[i]);
    return s;
}

// A settings file as the layout describes it: header, Setup, HardAdj, the
// offset map (bpp bytes a pixel) and the gain map, each filled with a
// pattern of its own, the sums right.
struct FileSpec {
    uint32_t setupBytes = 10416;
    uint32_t serial = 21001;
    uint32_t camVer = 7;
    uint16_t width = 8, height = 4;
    uint32_t bpp = 2;
    uint32_t build = 800;
};

// Where the parts of a settings file sit.
struct FileParts {
    size_t setup, hardAdj, offsets, gains, end;
};
inline FileParts PartsOf(const FileSpec& s) {
    const size_t pixels = size_t{s.width} * s.height;
    FileParts p{};
    p.setup = 88;
    p.hardAdj = 88 + s.setupBytes;
    p.offsets = p.hardAdj + 940;
    p.gains = p.offsets + pixels * s.bpp;
    p.end = p.gains + pixels * 2;
    return p;
}

// The header's four sums over the file's parts as they now stand.
inline void FixSums(Bytes& f, const FileSpec& s) {
    const FileParts p = PartsOf(s);
    f[36] = Sum(&f[p.setup], s.setupBytes);
    f[48] = Sum(&f[p.hardAdj], 940);
    f[60] = Sum(&f[p.offsets], p.gains - p.offsets);
    f[72] = Sum(&f[p.gains], p.end - p.gains);
}

inline Bytes MakeStgFile(const FileSpec& s = {}) {
    const FileParts p = PartsOf(s);
    Bytes f(p.end, 0);
    for (size_t i = 0; i < s.setupBytes; ++i) f[p.setup + i] = static_cast<uint8_t>(i * 13 + 7);
    for (size_t i = 0; i < 940; ++i) f[p.hardAdj + i] = static_cast<uint8_t>(i * 5 + 1);
    for (size_t i = p.offsets; i < p.end; ++i) f[i] = static_cast<uint8_t>(i * 3);
    uint8_t* setup = &f[p.setup];
    SetAt<uint16_t>(setup, 140, 0x5453);
    SetAt<uint16_t>(setup, 142, static_cast<uint16_t>(s.setupBytes));
    SetAt<uint32_t>(setup, 743, s.serial);
    SetAt<uint32_t>(setup, 792, s.camVer);
    SetAt<uint32_t>(setup, 800, s.build);
    if (s.setupBytes > 1504) {
        SetAt<uint32_t>(setup, 1244, 1);        // one partition
        SetAt<float>(setup, 1248, 100.0f);
    }
    SetAt<uint16_t>(&f[p.hardAdj], 0, 0x5248);
    SetAt<uint16_t>(&f[p.hardAdj], 2, 940);
    f[0] = 'S', f[1] = 'T', f[2] = 'X', f[3] = 0;
    SetAt<uint16_t>(&f[0], 4, static_cast<uint16_t>(s.camVer));
    SetAt<uint16_t>(&f[0], 6, s.width);
    SetAt<uint16_t>(&f[0], 8, s.height);
    SetAt<uint32_t>(&f[0], 28, 88);
    SetAt<uint32_t>(&f[0], 32, s.setupBytes);
    SetAt<uint32_t>(&f[0], 40, static_cast<uint32_t>(p.hardAdj));
    SetAt<uint32_t>(&f[0], 44, 940);
    SetAt<uint32_t>(&f[0], 52, static_cast<uint32_t>(p.offsets));
    SetAt<uint32_t>(&f[0], 56, static_cast<uint32_t>(p.gains - p.offsets));
    SetAt<uint32_t>(&f[0], 64, static_cast<uint32_t>(p.gains));
    SetAt<uint32_t>(&f[0], 68, static_cast<uint32_t>(p.end - p.gains));
    SetAt<uint32_t>(&f[0], 76, static_cast<uint32_t>(p.end));
    FixSums(f, s);
    return f;
}

// What a read may change in a record, to show that it changed nothing.
struct RecordSnapshot {
    Bytes setup, hardAdj, offsets, gains;
    uint32_t camVer;
    static RecordSnapshot Of(uint32_t cn) {
        const CameraRecord& r = CP[cn];
        RecordSnapshot s;
        s.setup.assign(r.pSetup->bytes, r.pSetup->bytes + sizeof(::Setup));
        const auto* ha = reinterpret_cast<const uint8_t*>(r.pHardAdj);
        s.hardAdj.assign(ha, ha + sizeof(HardAdj));
        const auto* off = static_cast<const uint8_t*>(r.pPixOffOrig);
        s.offsets.assign(off, off + r.PixOffOrigBytes);
        const auto* gain = reinterpret_cast<const uint8_t*>(r.pPixGainOrig);
        s.gains.assign(gain, gain + r.PixGainOrigBytes);
        s.camVer = r.CamVer;
        return s;
    }
    bool operator==(const RecordSnapshot&) const = default;
};

class StgTest : public emu::EmuTest {
protected:
    void SetUp() override {
        EmuTest::SetUp();
        CallerVersion = 800;
        EnableDllMessages = 0;
        DebugOption = 0;
        SetHostTimeZoneDiffForTest(120);
        InitDefaultCameraRecords(16001, 5);
        const char* root = std::getenv("QVCON_TEST_ROOT");
        repo_ = std::string(root ? root : "/tmp") + "/stg_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(repo_);
        plat::MakeDirectories(repo_);
        std::snprintf(RepositoryPath, sizeof RepositoryPath, "%s", repo_.c_str());
    }
    void TearDown() override {
        plat::SetKeyPressed(0x10, false);
        plat::SetWholeFileWriteSeamForTest({});
        SetHostTimeZoneDiffForTest(std::nullopt);
        for (uint32_t cn : own_) RemoveCamera(cn);
        EmuTest::TearDown();
        std::filesystem::remove_all(repo_);
    }

    std::string Path(const std::string& name) const { return repo_ + "/" + name; }

    // A record without connection with blocks and maps of its own for a
    // sensor of width x height (0: the model's own sensor).
    void SimRecord(uint32_t cn, uint32_t camVer = 16001, uint32_t width = 8, uint32_t height = 4,
                   uint32_t serial = 5005) {
        CameraRecord& r = CP[cn];
        r.CameraKind = kKindSimulated;
        r.CamVer = camVer;
        r.Serial = serial;
        r.SlotInUse = 1;
        FillCacheIDs(cn);
        r.CamVer = camVer;
        r.Serial = serial;
        if (width) r.Caps.xmax = width, r.Caps.ymax = height;
        ASSERT_GE(AllocateCameraBuffers(cn), 0);
        own_.push_back(cn);
    }

    // An emulated older camera (model 7, 800 x 600, firmware 700) added as
    // record cn; storedImages 0: no cine holds a recording.
    qvcam::Camera& OlderCamera(uint32_t cn, const std::string& address = "127.0.0.2", uint32_t storedImages = 1000) {
        qvcam::Config c;
        c.address = address;
        c.serial = 21001;
        c.model = 7;
        c.firmware = 700;
        c.storedImages = storedImages;
        cams_.push_back(std::make_unique<qvcam::Camera>(c));
        if (!cams_.back()->Start()) ADD_FAILURE() << "emulated camera did not start on " << address;
        qvcam::Camera& cam = *cams_.back();
        Attach(cn, cam);
        CameraRecord& r = CP[cn];
        r.pSetup = &DefaultSetup;
        r.pHardAdj = &DefaultHardAdj;
        r.CineParams = DefaultCineParams;
        r.Options = DefaultCameraOptions;
        r.BaseCmdTimeOut = 6000;
        AddCamera(cn, 0, 0);
        own_.push_back(cn);
        cam.ClearRequests();
        return cam;
    }

    std::string repo_;
    std::vector<uint32_t> own_;
};

}  // namespace stgtest
