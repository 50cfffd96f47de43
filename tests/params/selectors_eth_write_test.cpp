// Writing selectors of network cameras against an emulated camera: each row
// is a camera and a value, and what the caller must see after QvSet's
// read-back (status, value), together with every request the camera got,
// the read-back's included. Gate rows show that nothing was written.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/library_state.h"
#include "params/selectors.h"
#include "selectors_fixture.h"

namespace {

using seltest::Requests;
using seltest::Vars;

using Put = std::function<void(void*)>;
Put U(uint32_t v) {
    return [v](void* p) { std::memcpy(p, &v, sizeof v); };
}
Put D(double v) {
    return [v](void* p) { std::memcpy(p, &v, sizeof v); };
}
Put Fl(float v) {
    return [v](void* p) { std::memcpy(p, &v, sizeof v); };
}
Put T(std::string text) {
    return [text](void* p) { std::memcpy(p, text.c_str(), text.size() + 1); };
}
Put Ints(std::vector<int32_t> v) {
    return [v](void* p) { std::memcpy(p, v.data(), v.size() * sizeof(int32_t)); };
}

struct WriteRow {
    const char* what;
    uint32_t camVer, fw;
    const char* features;
    Vars vars;
    uint32_t sel;
    Put put;
    ErrCode status;
    std::string value;   // the buffer after the read-back
    Requests requests;
    std::function<void(CameraRecord&, ::Setup&)> prepare = nullptr;
};

class EthSelectorWrite : public seltest::NetworkSelectorTest {
protected:
    void Check(const std::vector<WriteRow>& rows) {
        for (const WriteRow& row : rows) {
            SCOPED_TRACE(RowName(row));
            DebugOption = 0;   // before the row's own preparation, which may set it
            ArrangeRow(row);
            seltest::ValueBuffer b;
            std::memset(b.data(), 0, 16);
            row.put(b.data());
            EXPECT_EQ(QvSet(kCn, row.sel, b.data()), row.status);
            ExpectSeen(row, b.data());
            cam_->ClearErrorReplies();
        }
    }
};

// Camera parameters 1025-1136.
TEST_F(EthSelectorWrite, CameraParameters) {
    const std::vector<WriteRow> rows = {
        {"feature is read only", 16001, 700, "shtr", {}, 1025, U(0), 134, "1", {}},
        {"set point before 501", 16001, 500, "", {}, 1031, U(30), 136, "30", {}},
        {"set point, Qv16 name", 16001, 501, "", {}, 1031, U(30), 0, "30", {"set cam.tsetsns:30", "get cam.tsetsns"}},
        {"set point, older name", 7, 501, "", {}, 1032, U(35), 0, "35", {"set hw.tsetcam:35", "get hw.tsetcam"}},
        {"auto-trigger threshold", 16001, 598, "", {}, 1041, U(5), 0, "5",
         {"set auto.trigger.threshold:5", "get auto.trigger.threshold"}},
        {"auto-trigger rectangle as a centred window, and back", 16001, 700, "", {}, 1045, Ints({100, 50, 299, 149}),
         0, "100 50 299 149",
         {"set auto.trigger.x:-440", "set auto.trigger.y:-300", "set auto.trigger.w:200", "set auto.trigger.h:100",
          "get auto.trigger.x", "get auto.trigger.y", "get auto.trigger.w", "get auto.trigger.h"},
         [](CameraRecord&, ::Setup& s) {
             SetAt<uint16_t>(&s, 737, 1280);
             SetAt<uint16_t>(&s, 739, 800);
         }},
        {"card is read only", 16001, 700, "", {{"cf.able", "1"}}, 1050, U(0), 134, "1", {"get cf.able"}},
        {"network address", 16001, 700, "", {}, 1055, T("10.0.0.9"), 0, "10.0.0.9",
         {"set eth.ip:\"10.0.0.9\"", "get eth.ip"}},
        {"f-number command", 16001, 656, "", {}, 1060, D(2.8), 0, "2.8", {"fstop 2.8", "get meta.fstop"}},
        {"f-number before 656", 16001, 655, "", {}, 1060, D(2.8), 136, "1", {}},
        {"gain cut to three decimals on a camera that calibrates", 16001, 700, "", {}, 1067, Fl(1.23456f), 0, "1.235",
         {"set hw.igain:1265", "wupdate", "get hw.igain"}},
        {"gain only kept without calibration in the camera", 16001, 670, "", {}, 1067, Fl(1.23456f), 0, "1.23456",
         {}},
        {"long resolution only in debug mode", 73, 450, "", {{"hw.reslong", "0"}}, 1068, U(1), 114, "0", {"get hw.reslong"}},
        {"long resolution in debug mode", 73, 450, "", {}, 1068, U(1), 0, "1", {"set hw.reslong:1", "get hw.reslong"},
         [](CameraRecord&, ::Setup&) { DebugOption = 1; }},
        {"long resolution needs version 73", 16001, 700, "", {}, 1068, U(1), 136, "1", {},
         [](CameraRecord&, ::Setup&) { DebugOption = 1; }},
        {"model name is read only", 16001, 700, "", {}, 1069, T("x"), 134, "Quorvan 16001", {"get info.model"}},
        {"aux-1 mode, old numbering", 2001, 700, "", {}, 1072, U(3), 0, "3", {"set cam.aux1mode:2", "get cam.aux1mode"}},
        {"IRIG out", 83, 700, "", {}, 1072, U(1), 0, "1", {"set cam.irigouten:1", "get cam.irigouten"}},
        {"time code before 706", 16001, 705, "", {}, 1073, U(1), 136, "0", {}},
        {"quiet mode needs quiet", 16001, 700, "", {}, 1074, U(1), 136, "0", {}},
        {"quiet mode", 16001, 700, "quiet", {}, 1074, U(1), 0, "1", {"set cam.quiet:1", "get cam.quiet"}},
        {"widescreen with six decimals", 16001, 700, "wide", {}, 1077, Fl(1.5f), 0, "1.5",
         {"set video.widescreen:1.500000", "get video.widescreen"}},
        {"trigger filter in microseconds", 16001, 700, "", {}, 1082, D(0.00025), 0, "0.00025",
         {"set cam.trigfilt:250", "get cam.trigfilt"}},
        {"trigger delay needs a port", 16001, 700, "", {}, 1083, D(2e-5), 136, "2e-05", {}},
        {"trigger delay", 16001, 700, "", {}, 1083, D(2e-5), 0, "2e-05", {"set cam.trigdelay:20", "get cam.trigdelay"},
         [](CameraRecord& r, ::Setup&) { r.PortCount = 1; }},
        {"head serial of the 2501 is read only", 2501, 700, "", {}, 1085, U(1), 134, "7", {},
         [](CameraRecord& r, ::Setup&) { r.HeadSerial[0] = 7; }},
        {"head serial elsewhere", 16001, 700, "", {}, 1085, U(1), 136, "1", {}},
        {"binning mode 2 is refused without a command", 13001, 700, "bin2", {{"defc.bin", "1"}}, 1088, U(2), 140, "0",
         {"get defc.bin"}},
        {"second network without its feature writes nothing", 16001, 700, "", {}, 1093, T("10.1.1.1"), 136,
         "10.1.1.1", {}},
        {"second network address", 16001, 700, "ximg", {}, 1093, T("10.1.1.1"), 0, "10.1.1.1",
         {"set eth.xip:\"10.1.1.1\"", "get eth.xip"}},
        {"battery operation on", 16001, 700, "batt", {{"cam.prvruntime", "0"}, {"cam.battmode", "2"}, {"cam.poffdelay", "0"}},
         1100, U(1), 0, "1",
         {"get cam.prvruntime", "get cam.battmode", "get cam.poffdelay", "set cam.poffdelay:10", "set cam.readygate:1",
          "set cam.battmode:0", "get cam.prvruntime", "get cam.battmode"}},
        {"battery operation off", 16001, 700, "batt", {}, 1100, U(0), 0, "0",
         {"get cam.prvruntime", "get cam.battmode", "set cam.readygate:0", "set cam.battmode:2", "get cam.prvruntime",
          "get cam.battmode"}},
        {"wait to record", 16001, 700, "batt", {{"cam.battmode", "0"}, {"cam.armdelay", "0"}, {"cam.wtrruntime", "0"}},
         1101, U(1), 0, "1",
         {"get cam.prvruntime", "get cam.armdelay", "get cam.wtrruntime", "set cam.armdelay:1", "set cam.wtrruntime:60",
          "get cam.prvruntime", "get cam.battmode", "get cam.wtrruntime", "get cam.armdelay"}},
        {"preview run", 16001, 700, "batt", {{"cam.prvruntime", "0"}}, 1102, U(1), 0, "1",
         {"get cam.prvruntime", "get cam.battmode", "get cam.armdelay", "get cam.prvruntime", "set cam.prvruntime:120",
          "set cam.battmode:8", "get cam.prvruntime", "get cam.battmode", "get cam.armdelay", "get cam.prvruntime"}},
        {"power-off delay", 16001, 700, "batt", {}, 1109, U(30), 0, "30",
         {"get cam.prvruntime", "set cam.poffdelay:30", "get cam.poffdelay"}},
        {"battery values need the battery", 16001, 700, "", {}, 1109, U(30), 136, "30", {"get cam.poffdelay"}},
        {"occlusion detection on writes disabled 0, read back as on", 16001, 700, "", {{"cam.occdis", "1"}}, 1130,
         U(1), 0, "1", {"get cam.occdis", "set cam.occdis:0", "get cam.occdis", "get cam.occdis"}},
        {"a failed write survives its read-back", 16001, 700, "", {{"cam.occdis", "1"}}, 1130, U(1), -321, "0",
         {"get cam.occdis", "set cam.occdis:0", "get cam.occdis", "get cam.occdis"},
         [this](CameraRecord&, ::Setup&) { cam_->SetErrorReply("set cam.occdis", "ERR: name"); }},
        {"pamode", 16001, 700, "", {{"video.pamode", "0"}}, 1136, U(1), 0, "1",
         {"get video.pamode", "set video.pamode:1", "get video.pamode", "get video.pamode"}},
        {"outside the table", 16001, 700, "", {}, 1046, U(1), 114, "0", {"get auto.progress"}},
    };
    Check(rows);
}

// Tone presets: the preset's curve is written by name and index, the base
// index and 0 give the camera's default curve; the read-back finds it again.
TEST_F(EthSelectorWrite, TonePresets) {
    auto presets = [](CameraRecord& r, ::Setup&) {
        r.EiPresets[0].value = 1000;
        r.EiPresets[1].value = 1250;
        std::snprintf(r.EiPresets[1].text, sizeof r.EiPresets[1].text, "0.1 0.2 0.5 0.6");
    };
    const std::vector<WriteRow> rows = {
        {"a preset", 16001, 700, "", {}, 1090, U(1250), 0, "1250",
         {"set video.adj.tone:\"ExpIndex1250 0.1 0.2 0.5 0.6\"", "get video.adj.tone"}, presets},
        {"the base index", 16001, 700, "", {}, 1090, U(1000), 0, "1000",
         {"set video.adj.tone:\"\"", "get video.adj.tone"}, presets},
        {"0 is the default curve", 16001, 700, "", {}, 1090, U(0), 0, "1000",
         {"set video.adj.tone:\"\"", "get video.adj.tone"}, presets},
        {"an index without preset writes nothing", 16001, 700, "", {}, 1090, U(999), 0, "1000",
         {"get video.adj.tone"}, presets},
        {"no presets", 16001, 700, "", {}, 1090, U(1250), 136, "1250", {}},
    };
    Check(rows);
}

// Storage, miscellaneous and read-only ranges.
TEST_F(EthSelectorWrite, StorageAndMiscellaneous) {
    auto rangeType = [](uint32_t type) {
        return [type](CameraRecord&, ::Setup& s) { SetAt<uint32_t>(&s, 1548, type); };
    };
    const std::vector<WriteRow> rows = {
        {"range data before 485 does nothing", 16001, 484, "", {}, 3006, U(16), 0, "0", {}},
        {"range data on", 16001, 700, "", {{"cam.tsformat", "0"}}, 3006, U(16), 0, "16",
         {"get cam.tsformat", "set cam.tsformat:2", "get cam.tsformat"}, rangeType(1)},
        {"range data on without a type clears the bit", 16001, 700, "", {{"cam.tsformat", "3"}}, 3006, U(16), 0, "0",
         {"get cam.tsformat", "set cam.tsformat:1", "get cam.tsformat"}},
        {"range data already off", 16001, 700, "", {{"cam.tsformat", "0"}}, 3006, U(0), 0, "0",
         {"get cam.tsformat", "get cam.tsformat"}},
        {"temperature limit needs quiet", 16001, 700, "", {}, 3007, U(70), 136, "0", {}},
        {"aux-1 mode of older models does nothing", 7, 700, "", {}, 3008, U(2), 0, "0", {}},
        {"aux-1 mode out of range is 0", 2001, 700, "", {}, 3008, U(5), 0, "0", {"set cam.aux1mode:0", "get cam.aux1mode"}},
        {"aux-2 mode", 2001, 700, "", {}, 3009, U(2), 0, "2", {"set cam.aux2mode:2", "get cam.aux2mode"}},
        {"aux-2 mode without 8003", 16001, 700, "", {}, 3009, U(2), 136, "2", {}},
        {"aux-3 mode", 4001, 700, "", {}, 3010, U(1), 0, "1", {"set cam.aux3mode:1", "get cam.aux3mode"}},
        {"aux-3 of older models is IRIG out inverted", 83, 700, "", {}, 3010, U(0), 0, "0",
         {"set cam.irigouten:1", "get cam.irigouten"}},
        {"magazine format needs ProRes", 16001, 700, "", {}, 3011, U(524), 136, "266", {}},
        {"read only", 16001, 700, "", {}, 2001, U(0), 134, "1", {}},
        {"colour calibration is read only", 16001, 700, "", {{"hw.colorcal", "\"c\""}}, 3004, T("x"), 134, "c",
         {"get hw.colorcal"}},
        {"3003 is not settable", 16001, 700, "", {{"auto.flashsave", "0"}}, 3003, U(1), 114, "0",
         {"get auto.flashsave"}},
        {"flags are read only", 16001, 700, "ramp", {}, 8000, U(0), 134, "1", {}},
        {"8207 is not among them", 16001, 700, "ramp", {}, 8207, U(0), 114, "1", {}},
        // The read-back answers whether the live red gamma exists: from 524 on.
        {"9019 is read only here", 16001, 700, "", {}, 9019, U(0), 134, "1", {}},
        {"above 9024", 16001, 700, "", {}, 9025, U(0), 114, "0", {}},
    };
    Check(rows);
}

}  // namespace
