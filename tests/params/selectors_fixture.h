// Selector tests: a record set up by hand for the rules of one camera
// (kind, version, firmware, features), connected to an emulated camera when
// the selector talks to one, and a renderer that shows any selector's value
// as text so one table row can state what the caller must see.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/caller_version.h"
#include "core/library_state.h"
#include "params/capabilities.h"
#include "params/selector_tables.h"
#include "params/selectors.h"
#include "core/camera_record.h"
#include "qvcon/params.h"
#include "core/record_blocks.h"
#include "transport/emu_fixture.h"

namespace seltest {

using Vars = std::vector<std::pair<std::string, std::string>>;
using Requests = std::vector<std::string>;

// Value buffer with room for the largest form and a guard pattern after it.
struct ValueBuffer {
    static constexpr size_t kRoom = 4 + QV_MAX_VIDEO_SYSTEMS * 4;
    static constexpr uint8_t kGuard = 0xA5;
    alignas(8) uint8_t bytes[kRoom + 64];
    ValueBuffer() { std::memset(bytes, kGuard, sizeof bytes); }
    void* data() { return bytes; }
    // The first byte past `size` that the handler wrote, or -1.
    int WrittenPast(size_t size) const {
        for (size_t i = size; i < sizeof bytes; ++i)
            if (bytes[i] != kGuard) return static_cast<int>(i);
        return -1;
    }
};

// The value of a selector as text, by the form the interface documents.
inline std::string Render(uint32_t sel, const void* p) {
    const SelRow* row = FindSelRow(EthGetTable(), sel);
    const SelForm form = row ? row->form : SelForm::U32;
    const auto* u = static_cast<const uint32_t*>(p);
    const auto* i = static_cast<const int32_t*>(p);
    const auto* d = static_cast<const double*>(p);
    char b[64];
    std::string out;
    switch (form) {
        case SelForm::U32:
            return std::to_string(i[0]);
        case SelForm::F32: {
            float f;
            std::memcpy(&f, p, sizeof f);
            std::snprintf(b, sizeof b, "%.6g", static_cast<double>(f));
            return b;
        }
        case SelForm::F64:
            std::snprintf(b, sizeof b, "%.9g", d[0]);
            return b;
        case SelForm::F64Pair:
            std::snprintf(b, sizeof b, "%.9g %.9g", d[0], d[1]);
            return b;
        case SelForm::Rect:
            std::snprintf(b, sizeof b, "%d %d %d %d", i[0], i[1], i[2], i[3]);
            return b;
        case SelForm::I32Pair:
            std::snprintf(b, sizeof b, "%d %d", i[0], i[1]);
            return b;
        case SelForm::EiList:
            for (int k = 0; k < 10; ++k) out += (k ? " " : "") + std::to_string(u[k]);
            return out;
        case SelForm::Text:
            return std::string(static_cast<const char*>(p), strnlen(static_cast<const char*>(p), QV_SEL_TEXT_SIZE));
        case SelForm::VideoList:
        case SelForm::ModeList:
            out = std::to_string(u[0]) + ":";
            for (uint32_t k = 0; k < u[0] && k < QV_MAX_VIDEO_SYSTEMS; ++k) out += " " + std::to_string(u[1 + k]);
            return out;
    }
    return "";
}

inline std::string Joined(const Requests& r) {
    std::string out;
    for (const std::string& s : r) out += (out.empty() ? "" : " | ") + s;
    return out;
}

// Record kCn as a camera of one model; the emulated camera serves the
// variables of its own model and whatever a row sets.
class SelectorTest : public emu::EmuTest {
protected:
    static constexpr uint32_t kCn = 1;

    void SetUp() override {
        EmuTest::SetUp();
        savedCaller_ = CallerVersion;
        savedDebug_ = DebugOption;
        CallerVersion = 800;
        DebugOption = 0;
        std::memset(&setup_, 0, sizeof setup_);
        std::memset(&hardAdj_, 0, sizeof hardAdj_);
        SimShared = SimProcessValues{};
    }
    void TearDown() override {
        ResetSensorModeClock();
        EmuTest::TearDown();
        emu::ResetRecord(kCn);
        RecountCameras();
        CallerVersion = savedCaller_;
        DebugOption = savedDebug_;
    }

    // A record without a connection (simulated, FireWire).
    CameraRecord& Local(uint32_t kind, uint32_t camVer, uint32_t fw = 700) {
        emu::ResetRecord(kCn);
        CameraRecord& r = CP[kCn];
        r.CameraKind = kind;
        r.SlotInUse = 1;
        Shape(r, camVer, fw, "");
        RecountCameras();
        return r;
    }

    // A network record connected to an emulated camera of `model`.
    CameraRecord& Network(uint32_t model = 16001, const char* address = "127.0.0.41") {
        if (!cam_) {
            cam_ = &StartCamera(address, 21001, model);
            Attach(kCn, *cam_);
        }
        return CP[kCn];
    }

    void Shape(CameraRecord& r, uint32_t camVer, uint32_t fw, const char* features) {
        r.CamVer = camVer;
        r.FirmwareVersion = fw;
        QvfFillCapabilities(camVer, fw, &r.Caps);
        r.pSetup = &setup_;
        r.pHardAdj = &hardAdj_;
        std::snprintf(r.Features, sizeof r.Features, "%s", features);
    }

    // One table row's camera: model, firmware and features, cleared blocks
    // and presets, the row's own preparation and variables, an empty log.
    template <typename Row>
    CameraRecord& ArrangeRow(const Row& row) {
        CameraRecord& r = CP[kCn];
        Shape(r, row.camVer, row.fw, row.features);
        r.PortCount = 0;
        std::memset(&setup_, 0, sizeof setup_);
        std::memset(&hardAdj_, 0, sizeof hardAdj_);
        std::memset(r.EiPresets, 0, sizeof r.EiPresets);
        if (row.prepare) row.prepare(r, setup_);
        SetVars(row.vars);
        cam_->ClearRequests();
        return r;
    }

    void SetVars(const Vars& vars) {
        for (const auto& [name, value] : vars) {
            if (value == "-")
                cam_->RemoveVar(name);
            else
                cam_->SetVar(name, value);
        }
    }

    qvcam::Camera* cam_ = nullptr;
    ::Setup setup_;
    ::HardAdj hardAdj_;

private:
    uint32_t savedCaller_ = 0, savedDebug_ = 0;
};

// kCn on an emulated Qv16 camera for the whole test, for tables of rows that
// each name a selector, the value the caller sees after the call and every
// request the camera got.
class NetworkSelectorTest : public SelectorTest {
protected:
    void SetUp() override {
        SelectorTest::SetUp();
        Network(16001);
    }
    template <typename Row>
    static ::testing::Message RowName(const Row& row) {
        return ::testing::Message() << row.what << " (selector " << row.sel << ")";
    }
    template <typename Row>
    void ExpectSeen(const Row& row, const void* buffer) const {
        EXPECT_EQ(Render(row.sel, buffer), row.value);
        EXPECT_EQ(Joined(cam_->Requests()), Joined(row.requests));
    }
};

}  // namespace seltest
