// Reading selectors of network cameras against an emulated camera: each row
// is a camera (version, firmware, features, variables) and what the caller
// must see (value, status) together with the exact requests the camera
// received. Gate rows show that nothing was sent.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "params/models.h"
#include "params/selectors.h"
#include "pool/add_camera.h"
#include "selectors_fixture.h"
#include "params/eth_selectors_read.h"

namespace {

using seltest::Requests;
using seltest::Vars;

// One emulated camera, one selector read from it and what must come out. Rows are brace lists
// without field names, so values bind by position: a field inserted in the middle shifts the rows
// or stops them compiling, while one added at the end with a default, as prepare has, leaves them
// alone. WrapperFailure rows go through the same ArrangeRow and use the same names for the camera
// fields, so rename them in both structs.
struct ReadRow {
    const char* what;
    // Gates on the firmware are tested with rows on both sides of the limit: 1028 at 500 answers
    // 136 with no request and at 501 asks the camera. When a gate moves, change both rows, or one
    // of them stops testing the limit.
    uint32_t camVer, fw;
    // Words separated by spaces, for the features already known for the camera. This is not the
    // same as info.features in vars: the rows for 8196 and 9021 leave this empty and put the word
    // in info.features, which shows that those selectors ask the camera again and do not trust the
    // known words.
    const char* features;
    Vars vars;
    uint32_t sel;
    // The buffer's content as text, in the form that fits the selector: numbers as a stream prints
    // them (20 microseconds are "2e-05"), the parts of a rectangle or pair with spaces between,
    // and lists with their count in front ("2: 60 50", or "0:" when empty).
    std::string value;
    // Independent of value, which is checked for failed reads too. 1060 before release 656 answers
    // 136 and still shows 1, while 1050 before 485 shows 0 with status 0, so neither field can be
    // worked out from the other.
    ErrCode status;
    // The commands in the order sent, repeats included. An empty list is a check of its own: the
    // answer came from the record, the Setup, the catalogue or a gate, without asking the camera.
    Requests requests;
    // Sets what the other fields cannot express, such as ports in the record, bytes in the Setup
    // or an error reply. It comes last and has a default, so most rows can leave it out.
    std::function<void(CameraRecord&, ::Setup&)> prepare = nullptr;
};

// Holds the loop the three table tests share. The tables are built inside the test bodies and not
// as constants outside them, because some prepare functions capture this to reach cam_.
class EthSelectorRead : public seltest::NetworkSelectorTest {
protected:
    // Runs the rows in order on the same camera slot, kCn. It goes through QvGet and not a
    // handler, so the expected status is the one a caller gets after the dispatch.
    void Check(const std::vector<ReadRow>& rows) {
        for (const ReadRow& row : rows) {
            // Lives for one pass of the loop, so a failure inside the helpers below is reported
            // with the name of the row that caused it.
            SCOPED_TRACE(RowName(row));
            ArrangeRow(row);
            // A new buffer for each row, so that a value left by the row before cannot pass for
            // this row's answer.
            seltest::ValueBuffer b;
            // A wrong status does not end the row: the value and requests are still compared,
            // which tells a wrong gate from a wrong conversion.
            EXPECT_EQ(QvGet(kCn, row.sel, b.data()), row.status);
            ExpectSeen(row, b.data());
            // Fatal, unlike the status check, because a camera marked lost is refused with -285
            // before anything is sent. The rows after it would then fail for a reason that is not
            // theirs. The assertion leaves Check, so the remaining rows are skipped.
            ASSERT_EQ(CP[kCn].Offline, 0u) << "the camera was marked lost";
        }
    }
};

// Camera parameters 1025-1136.
TEST_F(EthSelectorRead, CameraParameters) {
    // The order of rows matters in places. "RAM cine 2" sets just video.play.mag, and the values
    // it also needs, 0 for video.play.live and 2 for video.play.cine, are given in the row above
    // it. "Preview run" likewise sets cam.battmode to 8 and takes cam.prvruntime 120 from its
    // predecessor. Before moving or removing a row, look at what its neighbours set.
    const std::vector<ReadRow> rows = {
        {"feature word present", 16001, 700, "shtr bref", {}, 1026, "1", 0, {}},
        {"feature word absent", 16001, 700, "shtr", {}, 1027, "0", 0, {}},
        {"below release 501: no temperature", 16001, 500, "", {}, 1028, "0", 136, {}},
        {"sensor temperature", 16001, 501, "", {{"info.snstemp", "36"}}, 1028, "36", 0, {"get info.snstemp"}},
        {"sensor temperature of the 2501 from sysmon", 2501, 700, "", {{"info.snstemp", "41"}}, 1028, "41", 0,
         {"sysmon"}},
        {"thermo-electric power", 16001, 700, "", {{"info.tepow", "55"}}, 1030, "55", 0, {"get info.tepow"}},
        {"set point, Qv16 name", 16001, 700, "", {{"cam.tsetcam", "33"}}, 1032, "33", 0, {"get cam.tsetcam"}},
        {"set point, older name", 7, 700, "", {{"hw.tsetsns", "29"}}, 1031, "29", 0, {"get hw.tsetsns"}},
        {"live image played", 16001, 700, "", {{"video.play.live", "1"}}, 1033, "0", 0, {"get video.play.live"}},
        {"magazine cine 2 for a caller of 800", 16001, 700, "",
         {{"video.play.live", "0"}, {"video.play.mag", "1"}, {"video.play.cine", "2"}}, 1033, "1003", 0,
         {"get video.play.live", "get video.play.mag", "get video.play.cine"}},
        {"RAM cine 2", 16001, 700, "", {{"video.play.mag", "0"}}, 1033, "2", 0,
         {"get video.play.live", "get video.play.mag", "get video.play.cine"}},
        {"failed live read keeps -1", 16001, 700, "", {{"video.play.live", "-"}}, 1033, "-1", -321,
         {"get video.play.live"}},
        {"play speed reads speed and step", 16001, 700, "", {{"video.play.step", "0"}}, 1034, "0", 0,
         {"get video.play.speed", "get video.play.step"}},
        {"video output below 581", 16001, 580, "", {}, 1035, "0", 136, {}},
        {"dark level, older name", 7, 568, "", {{"hw.dark", "4"}}, 1036, "4", 0, {"get hw.dark"}},
        {"auto-trigger speed", 16001, 598, "", {{"auto.trigger.speed", "3"}}, 1043, "3", 0, {"get auto.trigger.speed"}},
        {"auto-trigger before 598", 16001, 597, "", {}, 1041, "0", 136, {}},
        {"auto-trigger rectangle from the centred window", 16001, 700, "",
         {{"auto.trigger.x", "-440"}, {"auto.trigger.y", "-300"}, {"auto.trigger.w", "200"}, {"auto.trigger.h", "100"}},
         1045, "100 50 299 149", 0, {"get auto.trigger.x", "get auto.trigger.y", "get auto.trigger.w", "get auto.trigger.h"},
         [](CameraRecord&, ::Setup& s) {
             // Width and height of the window, 1280 by 800, as two-byte values at byte offsets of
             // the Setup. The camera gives the rectangle's centre relative to the window's centre:
             // x is 640 - 440 = 200, less half the width of 200 makes left 100, and right is 100 +
             // 200 - 1 = 299. In y, 400 - 300 = 100, less 50 makes top 50, and bottom is 149.
             // Right and bottom are thus the last pixels inside.
             SetAt<uint16_t>(&s, 737, 1280);
             SetAt<uint16_t>(&s, 739, 800);
         }},
        {"auto black reference", 16001, 607, "", {{"auto.bref", "1"}}, 1047, "1", 0, {"get auto.bref"}},
        {"card below 485 is absent without 136", 16001, 484, "", {}, 1050, "0", 0, {}},
        {"card present", 16001, 485, "", {{"cf.able", "1"}}, 1050, "1", 0, {"get cf.able"}},
        {"card capacity through 1900", 16001, 700, "", {{"cf.size", "4096"}}, 1051, "1", 0, {"get cf.size"}},
        {"card size in bytes on Qv16", 16001, 700, "", {{"cf.size", "123456"}}, 1052, "123456", 0, {"get cf.size"}},
        // Capped at 4,294,967,295 (shown signed).
        {"8 TiB in kibibytes is capped", 7, 700, "", {{"cf.sizeK", "8589934592"}}, 1052, "-1", 0, {"get cf.sizeK"}},
        {"free space, older name", 7, 700, "", {{"cf.freeK", "77"}}, 1053, "77", 0, {"get cf.freeK"}},
        {"network gateway", 16001, 700, "", {{"eth.gateway", "\"10.0.0.1\""}}, 1058, "10.0.0.1", 0,
         {"get eth.gateway"}},
        {"focus move is write only", 16001, 700, "", {}, 1059, "0", 135, {}},
        {"f-number before 656 keeps 1.0", 16001, 655, "", {}, 1060, "1", 136, {}},
        {"f-number", 16001, 656, "", {{"meta.fstop", "5.6"}}, 1060, "5.6", 0, {"get meta.fstop"}},
        {"lens range from the lens text", 16001, 700, "", {{"meta.lens", "\"Zoom 24-70 f2.8-22\""}}, 1061, "2.8 22", 0,
         {"get meta.lens"}},
        {"lens without marks keeps 1 and 64", 16001, 700, "", {{"meta.lens", "\"Prime 50\""}}, 1061, "1 64", 0,
         {"get meta.lens"}},
        {"lens range before 656", 16001, 655, "", {}, 1061, "1 64", 136, {}},
        {"lens text", 16001, 700, "", {{"meta.lens", "\"Prime 50\""}}, 1062, "Prime 50", 0, {"get meta.lens"}},
        {"focus idle", 16001, 700, "", {}, 1063, "0", 0, {"focus"}},
        {"genlock setting", 16001, 561, "", {{"video.genlock", "1"}}, 1065, "1", 0, {"get video.genlock"}},
        {"genlock locked 8", 16001, 700, "", {{"info.genlockstatus", "8"}}, 1066, "Locked, 8", 0,
         {"get info.genlockstatus"}},
        {"genlock 9 is not locked", 16001, 700, "", {{"info.genlockstatus", "9"}}, 1066, "Not Locked, 9", 0,
         {"get info.genlockstatus"}},
        {"genlock 12", 16001, 700, "", {{"info.genlockstatus", "12"}}, 1066, "Not Locked", 0,
         {"get info.genlockstatus"}},
        {"gain of a camera that calibrates, cut to three decimals", 16001, 700, "", {{"hw.igain", "1264"}}, 1067,
         "1.234", 0, {"get hw.igain"}},
        {"gain word without calibration in the camera", 16001, 670, "", {}, 1067, "0", 0, {}},
        {"long resolution register needs version 73", 16001, 700, "", {}, 1068, "0", 136, {}},
        {"long resolution register", 73, 450, "", {{"hw.reslong", "1"}}, 1068, "1", 0, {"get hw.reslong"}},
        {"model name from the catalogue before 593", 7, 592, "", {}, 1069, [] {
             // The expected name is taken from the catalogue when the table is built, so this row
             // survives a change of the name itself. What it pins is that the selector gives the
             // catalogue's text and sends nothing before release 593. The array starts empty, so
             // it is a valid string even if the call writes nothing.
             char t[QV_MODEL_NAME_SIZE] = "";
             QvGetCameraModel(7, t);
             return std::string(t);
         }(), 0, {}},
        {"model name", 16001, 593, "", {{"info.model", "\"Quorvan 16001\""}}, 1069, "Quorvan 16001", 0,
         {"get info.model"}},
        {"camera address", 16001, 700, "", {}, 1070, "127.0.0.41", 0, {}},
        {"cine count", 16001, 700, "", {}, 1071, "40", 0, {}, [](CameraRecord& r, ::Setup&) { r.Caps.maxcines = 40; }},
        {"aux-1 mode, old numbering", 2001, 700, "", {{"cam.aux1mode", "2"}}, 1072, "3", 0, {"get cam.aux1mode"}},
        {"aux-1 mode of a Qv16 camera without 8003", 16001, 700, "", {}, 1072, "0", 136, {}},
        {"IRIG out on an 8002 model", 83, 495, "", {{"cam.irigouten", "1"}}, 1072, "1", 0, {"get cam.irigouten"}},
        {"IRIG out not on 81", 81, 700, "", {}, 1072, "0", 136, {}},
        {"time-code mode below 706 is 0 without 136", 16001, 705, "", {}, 1073, "0", 0, {}},
        {"quiet mode", 16001, 700, "quiet", {{"cam.quiet", "1"}}, 1074, "1", 0, {"get cam.quiet"}},
        {"no quiet mode: 0 without 136", 16001, 700, "", {}, 1074, "0", 0, {}},
        {"base exposure index from the camera", 16001, 700, "", {{"info.baseei", "1600"}}, 1075, "1600", 0,
         {"get info.baseei"}},
        {"older base index from the catalogue", 7, 712, "", {}, 1075, std::to_string(DefaultBaseEI(7, false)), 0, {}},
        {"widescreen needs its feature", 16001, 700, "", {}, 1077, "0", 136, {}},
        {"widescreen", 16001, 700, "wide", {{"video.widescreen", "1.5"}}, 1077, "1.5", 0, {"get video.widescreen"}},
        {"audio only on Qv16", 7, 700, "audio", {}, 1078, "0", 136, {}},
        {"trigger filter in seconds", 16001, 700, "", {{"cam.trigfilt", "250"}}, 1082, "0.00025", 0,
         {"get cam.trigfilt"}},
        {"trigger delay needs a port", 16001, 700, "", {}, 1083, "0", 136, {}},
        {"trigger delay", 16001, 700, "", {{"cam.trigdelay", "20"}}, 1083, "2e-05", 0, {"get cam.trigdelay"},
         [](CameraRecord& r, ::Setup&) { r.PortCount = 2; }},
        {"head serial of the 2501", 2501, 700, "", {}, 1085, "5005", 0, {},
         [](CameraRecord& r, ::Setup&) { r.HeadSerial[0] = 5005; }},
        {"sensor and FPGA temperature", 2501, 700, "", {{"info.snstemp", "35"}, {"info.camtemp", "31"}}, 1086,
         "35 41", 0, {"sysmon"}},
        {"temperatures only on the 2501", 16001, 700, "", {}, 1086, "0 0", 136, {}},
        {"mode names", 16001, 700, "modes", {{"info.modes", "\"Standard Binned NA\""}}, 1087, "Standard Binned NA", 0,
         {"get info.modes"}},
        {"mode names of a binning model", 12001, 700, "bin2", {}, 1087, "Standard Binning", 0, {}},
        {"no mode names without modes", 16001, 700, "", {}, 1087, "", 0, {}},
        {"exposure-index presets", 16001, 700, "", {}, 1091, "1000 1250 0 0 0 0 0 0 0 0", 0, {},
         [](CameraRecord& r, ::Setup&) {
             // Presets live in the record, so no request is expected, and the eight unused places
             // of the ten must read 0. The next row expects 136 with no preset at all, so what is
             // written here must not outlast its row: the record has to start afresh for each one.
             r.EiPresets[0].value = 1000;
             r.EiPresets[1].value = 1250;
         }},
        {"presets need a preset", 16001, 700, "", {}, 1091, "0 0 0 0 0 0 0 0 0 0", 136, {}},
        {"second network needs its feature", 16001, 700, "", {}, 1094, "", 136, {}},
        {"second network mask", 16001, 700, "ximg", {{"eth.xnetmask", "\"255.255.0.0\""}}, 1094, "255.255.0.0", 0,
         {"get eth.xnetmask"}},
        {"own interface address", 16001, 700, "", {}, 1096, "127.0.0.41", 0, {"ifconfig"}},
        {"battery needs its feature", 16001, 700, "", {}, 1100, "0", 136, {}},
        {"battery operation on", 16001, 700, "batt", {{"cam.prvruntime", "0"}, {"cam.battmode", "8"}}, 1100, "1", 0,
         {"get cam.prvruntime", "get cam.battmode"}},
        {"wait to record", 16001, 700, "batt",
         {{"cam.battmode", "0"}, {"cam.wtrruntime", "60"}, {"cam.armdelay", "1"}}, 1101, "1", 0,
         {"get cam.prvruntime", "get cam.battmode", "get cam.wtrruntime", "get cam.armdelay"}},
        {"preview run needs bit 3", 16001, 700, "batt", {{"cam.prvruntime", "120"}}, 1102, "0", 0,
         {"get cam.prvruntime", "get cam.battmode", "get cam.armdelay", "get cam.prvruntime"}},
        {"preview run", 16001, 700, "batt", {{"cam.battmode", "8"}}, 1102, "1", 0,
         {"get cam.prvruntime", "get cam.battmode", "get cam.armdelay", "get cam.prvruntime"}},
        {"ready gate", 16001, 700, "", {{"cam.readygate", "1"}}, 1110, "1", 0, {"get cam.readygate"}},
        {"battery voltage", 16001, 700, "", {{"info.vbatt", "12.5"}}, 1104, "12.5", 0, {"get info.vbatt"}},
        {"up time", 16001, 700, "", {{"info.uptime", "3600"}}, 1120, "3600", 0, {"get info.uptime"}},
        {"failed start-up count is -1", 16001, 700, "", {{"info.startups", "-"}}, 1121, "-1", -321,
         {"get info.startups"}},
        {"occlusion detection on", 16001, 700, "", {{"cam.occdis", "0"}}, 1130, "1", 0,
         {"get cam.occdis", "get cam.occdis"}},
        {"occlusion detection off", 16001, 700, "", {{"cam.occdis", "1"}}, 1130, "0", 0,
         {"get cam.occdis", "get cam.occdis"}},
        {"no occlusion detection keeps 1", 16001, 700, "", {{"cam.occdis", "-"}}, 1130, "1", 136, {"get cam.occdis"}},
        {"outside the table", 16001, 700, "", {}, 1046 + 1000, "0", 114, {}},
        {"1089 is not a selector", 16001, 700, "", {}, 1089, "0", 114, {}},
    };
    // Repeated names in the request lists above are intended. 1130 first probes cam.occdis and
    // then reads it, so a failing probe leaves one request, the starting value 1 and status 136.
    // Its result is the inverse of the variable: 0 gives 1 and 1 gives 0. 1102 asks for
    // cam.prvruntime before and after the battery mode, and needs bit 3 of that mode (value 8)
    // besides a run time.
    Check(rows);
}

// Storage, paths and miscellaneous selectors.
TEST_F(EthSelectorRead, StorageAndMiscellaneous) {
    // The aux-3 rows for 4001 must stay in order. An error reply set on cam_ outlasts its row, so
    // the row after "ERR: not clean" clears the replies before it expects a plain 1. The two
    // failing rows differ on purpose: an unreadable variable passes its -321 through, while the
    // camera's "not clean" warning turns into 136.
    const std::vector<ReadRow> rows = {
        {"card size in units of 1,024", 16001, 700, "", {{"cf.size", "2048"}}, 1900, "2", 0, {"get cf.size"}},
        {"card free space before 485", 7, 484, "", {}, 1901, "0", 136, {}},
        {"Qv16 flag", 16001, 700, "", {}, 2001, "1", 0, {}},
        {"auto exposure without lock", 16001, 700, "", {{"cam.aexpnolock", "0"}}, 2002, "1", 0,
         {"get cam.aexpnolock"}},
        {"no lock-free auto exposure", 16001, 700, "", {{"cam.aexpnolock", "-"}}, 2002, "0", -321,
         {"get cam.aexpnolock"}},
        {"only Qv16 reads it", 7, 700, "", {}, 2002, "0", 0, {}},
        {"platform class", 7, 700, "", {}, 3000, "2", 0, {}},
        {"automatic flash save", 16001, 700, "", {{"auto.flashsave", "1"}}, 3003, "1", 0, {"get auto.flashsave"}},
        {"colour calibration only on Qv16", 7, 700, "", {}, 3004, "", 136, {}},
        {"colour calibration", 16001, 700, "", {{"hw.colorcal", "\"cal 1\""}}, 3004, "cal 1", 0, {"get hw.colorcal"}},
        {"range data from the Setup", 16001, 700, "", {}, 3006, "16", 0, {},
         [](CameraRecord&, ::Setup& s) {
             // With 2 at offset 1548 and 16 at 1552 the Setup answers 3006 alone, and no request
             // may appear. Two rows further on the same 16 must come from asking for cam.tsformat,
             // which depends on these Setup bytes being gone by then.
             SetAt<uint32_t>(&s, 1548, 2);
             SetAt<uint32_t>(&s, 1552, 16);
         }},
        {"no range data before 485", 16001, 484, "", {}, 3006, "0", 0, {}},
        {"range data from the time-stamp format", 16001, 700, "", {{"cam.tsformat", "2"}}, 3006, "16", 0,
         {"get cam.tsformat"}},
        {"temperature limit needs quiet", 16001, 700, "", {}, 3007, "0", 0, {}},
        {"temperature limit", 16001, 700, "quiet", {{"hw.limittemp", "70"}}, 3007, "70", 0, {"get hw.limittemp"}},
        {"aux-2 mode", 2001, 700, "", {{"cam.aux2mode", "2"}}, 3009, "2", 0, {"get cam.aux2mode"}},
        {"aux-1 mode of an extra-mode model", 2201, 700, "", {{"cam.aux1mode", "1"}}, 3008, "1", 0,
         {"get cam.aux1mode"}},
        {"aux-3 mode without 8003", 16001, 700, "", {}, 3010, "0", 136, {}},
        {"aux-3 mode, a failed read's error", 4001, 700, "", {{"cam.aux3mode", "-"}}, 3010, "0", -321,
         {"get cam.aux3mode"}},
        {"aux-3 mode, a failed read's warning is 136", 4001, 700, "", {}, 3010, "0", 136, {"get cam.aux3mode"},
         [this](CameraRecord&, ::Setup&) { cam_->SetErrorReply("get cam.aux3mode", "ERR: not clean"); }},
        {"aux-3 mode", 4001, 700, "", {{"cam.aux3mode", "1"}}, 3010, "1", 0, {"get cam.aux3mode"},
         [this](CameraRecord&, ::Setup&) { cam_->ClearErrorReplies(); }},
        {"aux-1 mode of older models is 0", 7, 700, "", {}, 3008, "0", 0, {}},
        {"aux-3 on older models from IRIG out", 83, 700, "", {{"cam.irigouten", "1"}}, 3010, "0", 0,
         {"get cam.irigouten"}},
        {"aux-3 IRIG out failed read gives 1", 83, 700, "", {{"cam.irigouten", "-"}}, 3010, "1", -321,
         {"get cam.irigouten"}},
        {"magazine format of older models", 7, 700, "", {}, 3011, "266", 0, {}},
        {"magazine format without ProRes", 16001, 700, "", {}, 3011, "266", 0, {}},
        {"magazine format with ProRes", 16001, 700, "prores", {{"mag.type", "0"}, {"mag.format", "524"}}, 3011, "524",
         0, {"get mag.type", "get mag.format"}},
        {"3002 is a cine selector", 16001, 700, "", {}, 3002, "0", 114, {}},
        {"5000 is set only", 16001, 700, "", {}, 5000, "0", 114, {}},
    };
    // On model 83 the aux-3 mode is the inverse of IRIG out: cam.irigouten 1 gives 0. That is why
    // a failed read shows 1 there together with -321, whereas on 4001 a failed aux-3 read shows 0.
    Check(rows);
}

// Capability flags and lists: most come from the record alone; those that
// probe the camera show their requests.
TEST_F(EthSelectorRead, FlagsAndLists) {
    // For auto exposure (8197) on the older models the deciding firmware number is the one at
    // Setup offset 796, not the row's fw, which stays at 700: 770 there gives 1 for model 802, 769
    // gives 0, and 150 gives 0 for model 9. The version 0x400001F4 in the time-code row is 500
    // with bit 30 set, and it gets 0 at the same release, 706, where 16001 gets 1.
    const std::vector<ReadRow> rows = {
        {"8001 from release 428", 7, 428, "", {}, 8001, "1", 0, {}},
        {"8001 below 428", 7, 427, "", {}, 8001, "0", 0, {}},
        {"8002 models", 831, 700, "", {}, 8002, "1", 0, {}},
        {"feature xwifi", 16001, 700, "xwifi", {}, 8006, "1", 0, {}},
        {"genlock on Qv16 from its feature", 16001, 700, "genlock", {}, 8195, "1", 0, {}},
        {"EDR on Qv16 from a fresh feature read", 16001, 700, "", {{"info.features", "\"aexp edr\""}}, 8196, "1", 0,
         {"get info.features"}},
        {"auto exposure on Qv16", 16001, 700, "aexp", {}, 8197, "1", 0, {}},
        {"auto exposure of 802 from release 770", 802, 700, "", {}, 8197, "1", 0, {},
         [](CameraRecord&, ::Setup& s) { SetAt<uint32_t>(&s, 796, 770); }},
        {"auto exposure of 802 before 770", 802, 700, "", {}, 8197, "0", 0, {},
         [](CameraRecord&, ::Setup& s) { SetAt<uint32_t>(&s, 796, 769); }},
        {"no auto exposure with firmware 101-159", 9, 700, "", {}, 8197, "0", 0, {},
         [](CameraRecord&, ::Setup& s) { SetAt<uint32_t>(&s, 796, 150); }},
        {"long resolution register", 73, 450, "", {}, 8198, "1", 0, {}},
        {"not 135", 135, 700, "", {}, 8200, "0", 0, {}},
        {"dual video", 16001, 700, "dualp", {}, 8201, "1", 0, {}},
        {"8205 on Qv16 with ramp", 16001, 700, "ramp", {}, 8205, "1", 0, {}},
        {"8205 without ramp", 16001, 700, "", {}, 8205, "0", 0, {}},
        {"8205 of a listed model", 91, 700, "", {}, 8205, "0", 0, {}},
        {"8205 of another older model from 565", 120, 565, "", {}, 8205, "1", 0, {}},
        {"ramp of older models", 7, 217, "", {}, 8207, "1", 0, {}},
        {"video systems from the camera", 16001, 716, "", {{"info.videosystems", "\"60 50 x 24\""}}, 8208, "2: 60 50",
         0, {"get info.videosystems"}},
        {"empty video-system list", 16001, 716, "", {{"info.videosystems", "\"\""}}, 8208, "0:", 0,
         {"get info.videosystems"}},
        {"vsync on Qv16", 16001, 700, "", {}, 8212, "1", 0, {}},
        {"time code from 706", 16001, 706, "", {}, 8213, "1", 0, {}},
        {"time code not on streamer cameras", 0x400001F4u, 706, "", {}, 8213, "0", 0, {}},
        {"quiet only on Qv16", 7, 700, "quiet", {}, 8214, "0", 0, {}},
        {"ProRes", 16001, 700, "prores", {{"mag.type", "0"}}, 8219, "1", 0, {"get mag.type"}},
        {"ProRes magazine", 16001, 700, "prores", {{"mag.type", "600"}}, 8219, "3", 0, {"get mag.type"}},
        {"sensor modes from bin2", 16001, 700, "bin2", {}, 8223, "1", 0, {}},
        {"battery needs the preview run time", 16001, 700, "batt", {{"cam.prvruntime", "-"}}, 8224, "0", 0,
         {"get cam.prvruntime"}},
        {"tone presets", 16001, 700, "", {}, 8225, "1", 0, {},
         [](CameraRecord& r, ::Setup&) { r.EiPresets[1].value = 1250; }},
        {"second network", 16001, 700, "ximg", {}, 8227, "1", 0, {}},
        {"pamode probe", 16001, 700, "", {{"video.pamode", "0"}}, 8229, "1", 0, {"get video.pamode"}},
        {"8221 has ports", 16001, 700, "", {}, 8221, "1", 0, {}, [](CameraRecord& r, ::Setup&) { r.PortCount = 1; }},
        {"8230 is not a flag", 16001, 700, "", {}, 8230, "0", 114, {}},
        {"calibration in the camera from 671", 16001, 671, "", {}, 9000, "1", 0, {}},
        {"9001 on older models with ramp", 7, 700, "", {}, 9001, "1", 0, {}},
        {"image formats from the catalogue", 7, 645, "", {}, 9003, [] {
             // As with the model name, the expected text comes from the catalogue when the table
             // is built. The fill function is given no length, so this array has to be large
             // enough for the whole list.
             char t[256] = "";
             QvfFillImgFormats(7, t);
             return std::string(t);
         }(), 0, {}},
        {"image formats", 16001, 700, "", {{"info.imgformats", "\"8 16 P10\""}}, 9003, "8 16 P10", 0,
         {"get info.imgformats"}},
        {"toe from 9541", 16001, 9541, "", {}, 9004, "1", 0, {}},
        {"log", 16001, 700, "log", {}, 9005, "1", 0, {}},
        {"live white balance from 10416 on Qv16", 16001, 10415, "", {}, 9007, "0", 0, {}},
        {"live white balance above 322", 7, 323, "", {}, 9007, "1", 0, {}},
        {"tone curve live on older models above 366", 7, 367, "", {}, 9017, "1", 0, {}},
        {"9018 is 8001", 7, 428, "", {}, 9018, "1", 0, {}},
        {"aux-1 modes of 4001", 4001, 700, "aux2", {}, 9020, "4: 0 1 2 3", 0, {}},
        {"aux-2 modes from a fresh feature read", 4001, 700, "", {{"info.features", "\"aux2\""}}, 9021, "3: 0 1 2", 0,
         {"get info.features"}},
        {"aux-3 modes", 2001, 700, "aux23", {}, 9022, "2: 0 1", 0, {}},
        {"genlock modes of Qv16", 16001, 700, "genlock", {}, 9023, "3: 0 1 3", 0, {}},
        {"aux-1 mode list of Qv16", 2001, 700, "aux2", {}, 8210, "4: 0 2 3 4", 0, {}},
        {"aux-1 mode list of older models", 83, 700, "", {}, 8210, "2: 0 1", 0, {}},
        {"triglatch", 16001, 700, "triglatch", {}, 9024, "1", 0, {}},
        {"9025 is not a flag", 16001, 700, "", {}, 9025, "0", 114, {}},
    };
    // List answers put the count first, so it must agree with the entries after it. The video
    // systems are read up to the first word that is not a number: "60 50 x 24" gives "2: 60 50"
    // and the 24 is dropped. A probing flag can be 1 although the variable holds 0, as 8229 shows
    // with video.pamode.
    Check(rows);
}

// The lost-camera and time-out codes of the command channel pass through.
TEST_F(EthSelectorRead, ChannelCodesPassThrough) {
    // Written out without a table, because it needs two reads in a row with the record changed
    // between them, and Check would stop at a camera marked lost.
    CameraRecord& r = CP[kCn];
    Shape(r, 16001, 700, "");
    // The error is tied to this one command. The second read below uses 1030, which asks for
    // another variable, so its -285 cannot come from this reply.
    cam_->SetErrorReply("get info.camtemp", "ERR: storvex is busy");
    int32_t v = 0;
    // The camera's busy reply must arrive as -320, not as the 136 that parameter reads use for
    // something a camera lacks.
    EXPECT_EQ(QvGet(kCn, 1029, &v), -320);
    r.Offline = 1;   // lost: refused at once, nothing sent
    // Drops the request of the first read. Without this the check for an empty list would fail
    // even though the lost camera was sent nothing.
    cam_->ClearRequests();
    EXPECT_EQ(QvGet(kCn, 1030, &v), -285);
    EXPECT_TRUE(cam_->Requests().empty());
    // CP is shared by the tests in this program, so the mark is taken back before the next one
    // uses the slot.
    r.Offline = 0;
}

// The play speed in mHz: step 1 divides the video frequency by the speed
// (0 taken as 1), other steps multiply it by their size; step -2 at 60 Hz
// plays 120,000 mHz.
TEST(SelectorPlaySpeed, FromSpeedAndStep) {
    struct Case {
        // Video frequency in mHz, so 60000 is 60 Hz. It is unsigned because the last case,
        // 4,000,000,000, does not fit a signed 32-bit number.
        uint32_t f;
        int32_t speed, step, mhz;
    };
    // Speed counts at step 1 alone: 60000 / 4 = 15000, while step -2 ignores the speed 3 and gives
    // 60000 * 2 = 120000. Speed 0 at step 1 would divide by zero if it were not taken as 1. Step 0
    // gives 0, whatever the speed. In the last case 4,000,000,000 * 2 exceeds the signed 32-bit
    // result and must stop at INT32_MAX instead of wrapping, so the product needs a wider type.
    const Case cases[] = {{60000, 3, -2, 120000}, {60000, 4, 1, 15000}, {60000, 0, 1, 60000},
                          {50000, 9, 0, 0},       {50000, 1, 3, 150000}, {4000000000u, 1, -2, INT32_MAX}};
    for (const Case& c : cases) EXPECT_EQ(PlaySpeedMilliHz(c.f, c.speed, c.step), c.mhz) << c.step;
}

}  // namespace
