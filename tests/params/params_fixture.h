// A camera record set up by hand for the model, capability and limit tests:
// no pool, no connection, just the fields the rules read.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "core/caller_version.h"
#include "core/library_state.h"
#include "params/capabilities.h"
#include "params/models.h"
#include "params/model_tables.h"
#include "core/camera_record.h"
#include "core/record_blocks.h"

namespace params_test {

// Record 0 as an Ethernet camera of one model, with its model defaults, a
// hardware-adjustment block of the test's own and the given firmware.
class RecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedPool_ = PoolValid;
        savedCaller_ = CallerVersion;
        savedMaker_ = IsMakerApp;
        savedDebug_ = DebugOption;
        savedPacked_ = PackedFormatsAllowed;
        PoolValid = 0;
        CallerVersion = 800;
        IsMakerApp = 0;
        DebugOption = 0;
        PackedFormatsAllowed = 6;
        std::memset(&hardAdj_, 0, sizeof hardAdj_);
    }
    void TearDown() override {
        for (uint32_t cn : used_) Clear(cn);
        PoolValid = savedPool_;
        CallerVersion = savedCaller_;
        IsMakerApp = savedMaker_;
        DebugOption = savedDebug_;
        PackedFormatsAllowed = savedPacked_;
    }

    static void Clear(uint32_t cn) {
        CameraRecord& r = CP[cn];
        std::memset(&r, 0, sizeof r);
        r.ComSock = plat::kInvalidSocket;
        r.DataSock = plat::kInvalidSocket;
    }

    CameraRecord& Camera(uint32_t camVer, uint32_t firmware = 700, uint32_t kind = kKindEthernet, uint32_t cn = 0) {
        Clear(cn);
        used_.insert(cn);
        CameraRecord& r = CP[cn];
        r.CameraKind = kind;
        r.CamVer = camVer;
        r.FirmwareVersion = firmware;
        r.pHardAdj = &hardAdj_;
        QvfFillCapabilities(camVer, firmware, &r.Caps);
        return r;
    }

    // Every code of the full catalogue as the maker's application sees it,
    // and the J4 virtual camera (310), which the catalogue does not list.
    std::vector<uint32_t> CatalogueCodes() {
        IsMakerApp = 1;
        SupportedCameraList all;
        FillSupportedCameras(kSupportedFullList, &all);
        std::vector<uint32_t> codes(all.codes, all.codes + all.count);
        codes.push_back(310);
        return codes;
    }

    HardAdj hardAdj_;
    std::set<uint32_t> used_;

private:
    uint32_t savedPool_ = 0, savedCaller_ = 0, savedMaker_ = 0, savedDebug_ = 0, savedPacked_ = 0;
};

// Every code of a table's rows, range by range.
template <typename Row>
std::vector<std::pair<size_t, CodeRange>> RangesOf(std::span<const Row> rows) {
    std::vector<std::pair<size_t, CodeRange>> out;
    for (size_t i = 0; i < rows.size(); i++)
        for (const CodeRange& r : rows[i].codes) out.push_back({i, r});
    return out;
}

// Describes the first code that two rows (or one row twice) both hold.
template <typename Row>
std::string FirstOverlap(std::span<const Row> rows) {
    const auto ranges = RangesOf(rows);
    for (size_t a = 0; a < ranges.size(); a++)
        for (size_t b = a + 1; b < ranges.size(); b++) {
            const CodeRange &x = ranges[a].second, &y = ranges[b].second;
            if (x.lo <= y.hi && y.lo <= x.hi)
                return "code " + std::to_string(std::max(x.lo, y.lo)) + " in rows " + std::to_string(ranges[a].first) +
                       " and " + std::to_string(ranges[b].first);
        }
    return "";
}

}  // namespace params_test
