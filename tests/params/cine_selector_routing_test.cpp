// Cine selectors against the emulated camera: for a camera (model,
// firmware, partitions and cine states) and a selector of a cine, the status,
// the exact requests sent and the value the caller sees.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/caller_version.h"
#include "core/camera_record.h"
#include "core/library_options.h"
#include "params/cine_selector_keys.h"
#include "params/color_matrix.h"
#include "params/tone_curve.h"
#include "qvcam.h"
#include "qvcon/params.h"
#include "transport/command_channel.h"
#include "transport/emu_fixture.h"

namespace {

// Every test attaches its emulated camera under this number, and the record CP[kCn] and the
// library calls use the same one.
constexpr uint32_t kCn = 1;
// This goes both into the emulated camera's configuration and into the record's CamVer, so the
// camera and the library agree on the generation of a row.
constexpr uint32_t kQv16 = 16001;
constexpr uint32_t kOlder = 7;

using Vars = std::vector<std::pair<std::string, std::string>>;
using Requests = std::vector<std::string>;
using Put = std::function<void(void*)>;

// Leaves the buffer as Check cleared it. A read that stores nothing then renders as zeros or as an
// empty text, which is what the refused rows expect.
Put None() {
    return [](void*) {};
}
// The value is captured by copy, because the row runs its function long after the argument is
// gone. The same holds for F, D and T.
Put U(uint32_t v) {
    return [v](void* p) { std::memcpy(p, &v, sizeof v); };
}
// Writes as many floats as the list has, with no count beside them, so the list must have the
// length the selector reads: two for 5100, three for 5149.
Put F(std::vector<float> v) {
    return [v](void* p) { std::memcpy(p, v.data(), v.size() * sizeof(float)); };
}
Put D(std::vector<double> v) {
    return [v](void* p) { std::memcpy(p, v.data(), v.size() * sizeof(double)); };
}
// The extra byte copies the terminator, so the text ends correctly whatever the buffer held.
Put T(std::string text) {
    return [text](void* p) { std::memcpy(p, text.c_str(), text.size() + 1); };
}
// The list must hold all nine coefficients, because the copy takes the size of the record's array
// and not that of the list. The name is kept as a pointer only, so it has to outlive the row, as a
// string literal does.
Put M(const char* name, std::vector<float> m) {
    return [name, m](void* p) {
        // Starting from a zeroed record makes an empty name a record whose name bytes are all
        // zero.
        ColorMatrixRec rec{};
        std::memcpy(rec.m, m.data(), sizeof rec.m);
        std::snprintf(rec.name, sizeof rec.name, "%s", name);
        std::memcpy(p, &rec, sizeof rec);
    };
}

// Six significant digits, so expected values are rounded the same way: 2253/1024 = 2.20019... is
// written as 2.2002 in the rows, and 102/1024 = 0.099609375 as 0.0996094.
std::string G(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}

// The caller's value as text, by the form the selector's value takes.
std::string Render(uint32_t sel, const void* p) {
    // Four views of the same bytes; the selector decides which one is meaningful. The double view
    // relies on the 8-byte alignment that Check gives the buffer.
    const auto* f = static_cast<const float*>(p);
    const auto* d = static_cast<const double*>(p);
    const auto* i = static_cast<const int32_t*>(p);
    const auto* b = static_cast<const uint8_t*>(p);
    std::string out;
    auto join = [&](const std::string& s) { out += (out.empty() ? "" : " ") + s; };
    // The time code is shown byte by byte to pin the packing order: "12:34:56:10" must come out as
    // 10 56 34 12, the last field first, with four zero bytes after it.
    if (sel == 4110) {
        for (int k = 0; k < 8; ++k) {
            char h[4];
            std::snprintf(h, sizeof h, "%02x", b[k]);
            join(h);
        }
        return out;
    }
    // The compound selectors have no type in the key table, so they are handled before the type
    // switch. 5100 is red and blue as two floats, 5150 red, green and blue as three doubles.
    if (sel == 5100) return G(f[0]) + " " + G(f[1]);
    if (sel == 5150) return G(d[0]) + " " + G(d[1]) + " " + G(d[2]);
    if (sel == 5149) return G(f[0]) + " " + G(f[1]) + " " + G(f[2]);
    if (sel == 5131) return std::to_string(i[0]) + " " + std::to_string(i[1]);
    if (sel == 4101) return std::to_string(i[0]);
    // A curve is shown as its name, a colon and its coordinates.
    if (sel == 5113) {
        ToneCurveRec c;
        std::memcpy(&c, p, sizeof c);
        // strnlen keeps the read inside the name field even if the library filled it without a
        // terminator.
        out = std::string(c.name, strnlen(c.name, sizeof c.name)) + ":";
        // Each point is two floats, hence twice the count. The limit of 64 floats, or 32 points,
        // keeps a wrong count from running past the record.
        for (uint32_t k = 0; k < 2 * c.count && k < 64; ++k) out += " " + G(c.points[k]);
        return out;
    }
    // All nine coefficients are shown even for an empty record, so a refused matrix read gives a
    // colon followed by nine zeros.
    if ((sel >= 5008 && sel <= 5011) || sel == 5114 || sel == 5116) {
        ColorMatrixRec m;
        std::memcpy(&m, p, sizeof m);
        out = std::string(m.name, strnlen(m.name, sizeof m.name)) + ":";
        for (float v : m.m) out += " " + G(v);
        return out;
    }
    // These are floats in the caller's buffer on both generations, although the type table calls
    // 5001 and 5101 integers on older cameras. They must therefore be caught before the switch,
    // which would print the bits of -0.5 as an integer.
    if ((sel >= 5001 && sel <= 5003) || (sel >= 5101 && sel <= 5112)) return G(f[0]);
    // The type depends on the generation in the camera's record, so a value has to be rendered
    // while the record still describes the row's camera.
    switch (CineSelTypeOf(sel, kCn)) {
        case kCineUint: return std::to_string(static_cast<const uint32_t*>(p)[0]);
        case kCineInt: return std::to_string(i[0]);
        case kCineFloat: return G(f[0]);
        case kCineTime: return std::to_string(i[1]) + "." + std::to_string(i[0]);
        default: {
            // Line breaks are spelled out so that a failure message stays on one line and a lone
            // "\n" can be told from the "\r\n" that callers get.
            for (const char* c = static_cast<const char*>(p); *c && out.size() < 5000; ++c)
                out += *c == '\r' ? std::string("\\r") : *c == '\n' ? std::string("\\n") : std::string(1, *c);
            return out;
        }
    }
}

// One call against one freshly started camera. The fields up to the variables describe the
// situation and the input; status, value and requests are what must come out of it. The two
// optional functions adjust what the plain fields cannot express.
struct Row {
    const char* what;
    uint32_t model, fw;
    // Above 1, the camera is really partitioned by a command; with 1 it stays as it started.
    uint32_t partitions;
    const char* c0;       // cine states ("" leaves the camera's)
    const char* c1;
    bool set;
    uint32_t sel;
    int32_t cine;
    // Fills the caller's buffer before the call: the input of a set, usually nothing for a get.
    Put put;
    Vars vars;
    ErrCode status;
    // The buffer after the call, rendered as text. It is checked for sets too, since a set returns
    // the read-back, and for refused calls, where it shows that the caller's input was left alone.
    std::string value;
    // The complete list in order; an extra, missing or swapped request fails the row.
    Requests requests;
    // Runs after the record has its defaults, so it can override them. It may also change a
    // library option, as one row does with PerCameraAcqParams.
    std::function<void(CameraRecord&)> prepare = nullptr;
    // Runs last before the request log is cleared, for scripted replies that differ from the
    // variables.
    std::function<void(qvcam::Camera&)> onCamera = nullptr;
};

// Gives each test known library options and lends the camera record a Setup and a HardAdj that
// belong to the fixture. Arrange builds the situation of a row, and Check makes the call and
// compares the results.
class CineRouting : public emu::EmuTest {
protected:
    void SetUp() override {
        EmuTest::SetUp();
        savedCaller_ = CallerVersion;
        savedPerCamera_ = PerCameraAcqParams;
        // From 769 on, flash cines are numbered from 1001, so with 800 cine 1001 is the one whose
        // key starts with fc0 and 1003 is the third.
        CallerVersion = 800;
        PerCameraAcqParams = 0;
        std::memset(&setup_, 0, sizeof setup_);
        std::memset(&hardAdj_, 0, sizeof hardAdj_);
    }
    void TearDown() override {
        EmuTest::TearDown();
        // Arrange leaves the record pointing at setup_ and hardAdj_, which end with the fixture,
        // so the record is reset before the next test can use it.
        emu::ResetRecord(kCn);
        RecountCameras();
        CallerVersion = savedCaller_;
        PerCameraAcqParams = savedPerCamera_;
    }

    // The camera is held through a pointer in cams_, so the returned reference stays valid when
    // later rows add more cameras.
    qvcam::Camera& Start(uint32_t model) {
        qvcam::Config c;
        c.address = "127.0.0.61";
        c.model = model;
        c.storedImages = 0;
        cams_.push_back(std::make_unique<qvcam::Camera>(c));
        EXPECT_TRUE(cams_.back()->Start());
        return *cams_.back();
    }

    // Order matters here: the record is filled after Attach so that the row's model and firmware
    // are what the library goes by, and the row's own functions run after all defaults.
    qvcam::Camera& Arrange(const Row& row) {
        qvcam::Camera& cam = Start(row.model);
        Attach(kCn, cam);
        CameraRecord& r = CP[kCn];
        r.CamVer = row.model;
        r.FirmwareVersion = row.fw;
        r.Caps.maxcines = 16;
        r.PartitionCnt = row.partitions;
        // Cleared for every row, because one row's sensor gain and scale would otherwise change
        // the gains of the next.
        std::memset(&setup_, 0, sizeof setup_);
        std::memset(&hardAdj_, 0, sizeof hardAdj_);
        r.pSetup = &setup_;
        r.pHardAdj = &hardAdj_;
        if (row.partitions > 1) {
            const std::string command = "partition " + std::to_string(row.partitions);
            // Sent through the library's own channel, so it is logged as a request like any other
            // until the log is cleared below.
            EXPECT_EQ(WriteCommand(kCn, command.c_str()), 0);
        }
        // An empty state means "do not touch", not "set to an empty text"; a cine without a
        // recording is written as "{ }".
        if (*row.c0) cam.SetVar("c0.state", row.c0);
        if (*row.c1) cam.SetVar("c1.state", row.c1);
        for (const auto& [name, value] : row.vars) cam.SetVar(name, value);
        if (row.prepare) row.prepare(r);
        if (row.onCamera) row.onCamera(cam);
        // Must stay last. Attaching and partitioning may talk to the camera, and the expected
        // lists hold only what the tested call sends.
        cam.ClearRequests();
        return cam;
    }

    // Uses expectations that do not stop the test, so one failing row still lets the others run,
    // and the trace names the row.
    void Check(const std::vector<Row>& rows) {
        for (const Row& row : rows) {
            SCOPED_TRACE(testing::Message() << row.what << " (selector " << row.sel << ", cine " << row.cine << ")");
            qvcam::Camera& cam = Arrange(row);
            alignas(8) uint8_t value[4200 + 64];
            // Zeroed so that a refused read has a definite rendering and a text is terminated.
            std::memset(value, 0, sizeof value);
            row.put(value);
            const ErrCode st = row.set ? QvCineSet(kCn, row.cine, row.sel, value) : QvCineGet(kCn, row.cine, row.sel, value);
            EXPECT_EQ(st, row.status);
            // Compared whatever the status, so a refused call that still wrote to the caller's
            // buffer is caught.
            EXPECT_EQ(Render(row.sel, value), row.value);
            EXPECT_EQ(cam.Requests(), row.requests);
            // The next row attaches another camera under the same number and must not go on using
            // this one's connection.
            CloseCameraSockets(kCn);
            // A row's prepare function may have set it. Left at 1, it would make the later rows
            // read unrecorded cines through the default cine.
            PerCameraAcqParams = 0;
        }
    }

    ::Setup setup_;
    ::HardAdj hardAdj_;
    uint32_t savedCaller_ = 0, savedPerCamera_ = 0;
};

const char* kNone = "";
constexpr bool kGet = false, kSet = true;
// The state of a cine with a finished recording, against "{ }" for an empty one and "{ACT }" for
// one being recorded.
const char* kStored = "{STR TRG }";

// Catches a key taken from the wrong cine or form, a firmware gate that lets
// a request through, a special value converted wrongly, and a selector that
// reaches the camera although it must not.
TEST_F(CineRouting, Reads) {
    // The request list shows how far each read got. A cine number that names nothing (-293) or a
    // selector that cannot be read (114) ends it before any request. For a partition cine the
    // states are then fetched with cstats, and a missing recording or too old a firmware gives 136
    // without a get. Flash cines go without cstats.
    const std::vector<Row> rows = {
        {"in point of a cine without a recording", kOlder, 700, 2, kNone, "{ }", kGet, 4099, 1, None(), {},
         136, "0", {"cstats"}},
        {"in point of a stored cine", kOlder, 700, 2, kNone, kStored, kGet, 4099, 1, None(), {{"c1.in", "-50"}},
         0, "-50", {"cstats", "get c1.in"}},
        {"time code below its firmware", kOlder, 697, 2, kNone, kStored, kGet, 4110, 1, None(), {}, 136,
         "00 00 00 00 00 00 00 00", {"cstats"}},
        {"time code as BCD", kOlder, 698, 2, kNone, kStored, kGet, 4110, 1, None(),
         {{"c1.meta.trigtc", "\"12:34:56:10\""}}, 0, "10 56 34 12 00 00 00 00",
         {"cstats", "get c1.meta.trigtc"}},
        {"time code hours past two tens digits", kOlder, 700, 2, kNone, kStored, kGet, 4110, 1, None(),
         {{"c1.meta.trigtc", "\"40:00:00:00\""}}, 114, "00 00 00 00 00 00 00 00",
         {"cstats", "get c1.meta.trigtc"}},
        {"a cine that does not exist", kOlder, 700, 2, kNone, kNone, kGet, 4099, 3, None(), {}, -293, "0", {}},
        {"live cine of a Qv16 camera reads the default cine", kQv16, 700, 1, kNone, kNone, kGet, 4102, -1, None(),
         {{"defc.hqenable", "1"}}, 0, "1", {"cstats", "get defc.hqenable"}},
        {"live cine of an older camera has no cine key", kOlder, 700, 1, kNone, kNone, kGet, 4102, -1, None(), {},
         114, "0", {"cstats"}},
        {"per-camera parameters: an unrecorded cine is the default one", kOlder, 700, 2, kNone, "{ }", kGet, 4102,
         1, None(), {{"defc.hqenable", "1"}}, 0, "1", {"cstats", "get defc.hqenable"},
         [](CameraRecord&) { PerCameraAcqParams = 1; }},
        {"name of an unrecorded cine: the live form", kOlder, 700, 2, kNone, "{ }", kGet, 4098, 1, None(),
         {{"meta.name", "\"live\""}}, 0, "live", {"cstats", "get meta.name"}},
        {"name of a stored cine: its own", kOlder, 700, 2, kNone, kStored, kGet, 4098, 1, None(),
         {{"c1.meta.name", "\"take 3\""}}, 0, "take 3", {"cstats", "get c1.meta.name"}},
        {"position: the live form is irig.gps", kQv16, 700, 2, kNone, "{ }", kGet, 4113, 1, None(),
         {{"irig.gps", "\"N 47\""}}, 0, "N 47", {"cstats", "get irig.gps"}},
        {"a flash cine's key", kOlder, 700, 1, kNone, kNone, kGet, 4098, 1001, None(),
         {{"fc0.meta.name", "\"kept\""}}, 0, "kept", {"get fc0.meta.name"},
         [](CameraRecord& r) { r.FlashCineCount = 2; }},
        {"a flash cine past the count", kOlder, 700, 1, kNone, kNone, kGet, 4098, 1003, None(), {}, -293, "", {},
         [](CameraRecord& r) { r.FlashCineCount = 2; }},
        {"state of a stored cine", kOlder, 700, 2, kNone, kStored, kGet, 4101, 1, None(), {}, 0, "1",
         {"cstats", "get c1.state"}},
        {"position of a model without it", kOlder, 700, 2, kNone, "{ }", kGet, 4113, 1, None(), {}, 136, "",
         {"cstats"}},
        {"playback rate in thousandths", kOlder, 700, 2, kNone, kStored, kGet, 4111, 1, None(),
         {{"c1.meta.pbrate", "24000"}}, 0, "24", {"cstats", "get c1.meta.pbrate"}},
        {"resolution", kOlder, 700, 1, kNone, kNone, kGet, 5131, 1, None(), {}, 0, "800 600",
         {"cstats", "get res"}},
        {"white balance with green 0", kOlder, 700, 1, kNone, kNone, kGet, 5100, 1, None(),
         {{"video.adj.red", "1024"}, {"video.adj.green", "0"}, {"video.adj.blue", "2048"}}, 0, "1 1",
         {"cstats", "get video.adj.red", "get video.adj.green", "get video.adj.blue"}},
        {"gains through the sensor gain and scale", kOlder, 650, 1, kNone, kNone, kGet, 5150, 1, None(),
         {{"video.adj.red", "2048"}, {"video.adj.green", "1024"}, {"video.adj.blue", "512"}}, 0, "2 1 0.5",
         {"cstats", "get video.adj.red", "get video.adj.green", "get video.adj.blue"},
         [](CameraRecord& r) {
             // A float at byte offset 696. Together with the scale below, the words 2048, 1024 and
             // 512 read as 2, 1 and 0.5, the same ratios to green as the raw words have.
             SetAt<float>(r.pHardAdj, 4 * 174, 2.0f);   // sensor gain 2
             // The scale is held in units of 1/65536, so 32768 is one half.
             r.pHardAdj->word[139] = 32768;             // scale 0.5
         }},
        {"a sensor gain of 0 counts as unity", kOlder, 650, 1, kNone, kNone, kGet, 5100, 1, None(),
         {{"video.adj.red", "2048"}, {"video.adj.green", "1024"}, {"video.adj.blue", "512"}}, 0, "2 0.5",
         {"cstats", "get video.adj.red", "get video.adj.green", "get video.adj.blue"}},
        {"white balance of a Qv16 camera", kQv16, 10416, 1, kNone, kNone, kGet, 5100, 1, None(),
         {{"video.adj.wbred", "1.5"}, {"video.adj.wbblue", "0.75"}}, 0, "1.5 0.75",
         {"cstats", "get video.adj.wbred", "get video.adj.wbblue"}},
        {"white balance of a Qv16 camera below its firmware", kQv16, 10415, 1, kNone, kNone, kGet, 5100, 1, None(),
         {}, 136, "0 0", {"cstats"}},
        {"offset in 1/1024", kOlder, 700, 1, kNone, kNone, kGet, 5101, 1, None(), {{"video.adj.offset", "-512"}}, 0,
         "-0.5", {"cstats", "get video.adj.offset"}},
        {"tone curve in use, number 2", kOlder, 700, 1, kNone, kNone, kGet, 5113, 1, None(),
         {{"video.adj.tone", "2"}, {"info.tone2", "\"knee 0 0 0.5 0.7 1 1\""}}, 0, "knee: 0 0 0.5 0.7 1 1",
         {"cstats", "get video.adj.tone", "get info.tone2"}},
        {"tone curve number 5 names none", kOlder, 700, 1, kNone, kNone, kGet, 5113, 1, None(),
         {{"video.adj.tone", "5"}}, 136, ":", {"cstats", "get video.adj.tone"}},
        {"colour matrix in use, number 3", kOlder, 700, 1, kNone, kNone, kGet, 5114, 1, None(),
         {{"video.adj.matrix", "3"}, {"info.matrix3", "\"warm 0.1 0.2 0.3 0.4 0.5 0.6\""}}, 0,
         "warm: 0.7 0.1 0.2 0.3 0.3 0.4 0.5 0.6 -0.1", {"cstats", "get video.adj.matrix", "get info.matrix3"}},
        {"calibration matrix of a Qv16 camera", kQv16, 700, 1, kNone, kNone, kGet, 5116, 1, None(),
         {{"video.adj.cmatrix", "\"cal 1 0 0 0 1 0 0 0 2\""}}, 0, "cal: 1 0 0 0 1 0 0 0 2",
         {"cstats", "get video.adj.cmatrix"}},
        {"gamma triple is not read", kOlder, 700, 1, kNone, kNone, kGet, 5149, 1, None(), {}, 114, "0 0 0", {}},
        {"direct matrix selector is not read", kOlder, 700, 1, kNone, kNone, kGet, 5008, 1, None(), {}, 114,
         ": 0 0 0 0 0 0 0 0 0", {}},
        {"a selector outside the table", kOlder, 700, 1, kNone, kNone, kGet, 5125, 1, None(), {}, 114, "", {}},
        {"comment of a stored cine", kOlder, 700, 2, kNone, kStored, kGet, 4210, 1, None(),
         {{"c1.meta.comment", "\"one\\ntwo\""}}, 0, "one\\r\\ntwo", {"cstats", "get c1.meta.comment"}},
    };
    // The matrix rows rest on one rule: an older camera stores only the six coefficients off the
    // diagonal, and each diagonal one makes its row sum to 1. With 0.1 to 0.6 stored, the first
    // row is 1 - 0.1 - 0.2 = 0.7, then 0.1 and 0.2; the last is 0.5, 0.6 and 1 - 1.1 = -0.1.
    Check(rows);
}

// Catches writes that go to the wrong keys or miss the one-partition
// fan-out, a read-back that is not returned, gains that do not fit written
// halfway, and the matrix reload that is not asked for.
TEST_F(CineRouting, Writes) {
    // Nearly every set is followed by a get of the same key, and that answer is what the caller's
    // buffer ends up with; the matrix texts are sent without one. A refused write still shows
    // cstats if it was refused for the cine's state, the firmware or the value, and nothing at all
    // if the selector can never be set.
    const std::vector<Row> rows = {
        {"one partition: default, preview and first cine; cine 1's read-back returned", kOlder, 700, 1, "{ }",
         "{ }", kSet, 4102, -2, U(1), {}, 0, "0",
         {"cstats", "set defc.hqenable:1", "get defc.hqenable", "set c0.hqenable:1", "get c0.hqenable",
          "set c1.hqenable:1", "get c1.hqenable"},
         nullptr, [](qvcam::Camera& cam) { cam.SetRawReply("get c1.hqenable", "hqenable : 0\r\n"); }},
        {"one partition, the first cine recording: default and preview only", kOlder, 700, 1, "{ }", "{ACT }", kSet,
         4102, -2, U(1), {}, 0, "1",
         {"cstats", "set defc.hqenable:1", "get defc.hqenable", "set c0.hqenable:1", "get c0.hqenable"}},
        {"one partition with cine 1 stored: its own key, if settable there", kOlder, 700, 1, "{ }", kStored, kSet,
         4102, 1, U(1), {}, 114, "1", {"cstats"}},
        {"two partitions: the cine's key alone", kOlder, 700, 2, kNone, "{ }", kSet, 4103, 2, U(4), {}, 136, "4",
         {"cstats"}},
        {"two partitions, burst count with the burst feature", kOlder, 700, 2, kNone, "{ }", kSet, 4103, 2, U(4),
         {}, 0, "4", {"cstats", "set c2.bcount:4", "get c2.bcount"},
         [](CameraRecord& r) { std::snprintf(r.Features, sizeof r.Features, "burst"); }},
        {"a stored cine takes no high-quality mode", kOlder, 700, 2, kNone, kStored, kSet, 4102, 1, U(1), {}, 114,
         "1", {"cstats"}},
        {"gamma triple, integers", kOlder, 700, 1, kNone, kNone, kSet, 5149, 1, F({2.2f, 0.1f, -0.1f}), {}, 0,
         "2.2002 0.0996094 -0.0996094",
         {"cstats", "set video.adj {gamma:2253, rgamma:102, bgamma:-102}", "get video.adj.gamma",
          "get video.adj.rgamma", "get video.adj.bgamma"}},
        {"gamma triple, floats", kQv16, 700, 1, kNone, kNone, kSet, 5149, 1, F({2.2f, 0.1f, -0.1f}), {}, 0,
         "2.2 0.1 -0.1",
         {"cstats", "set video.adj {gamma:2.200000, rgamma:0.100000, bgamma:-0.100000}", "get video.adj.gamma",
          "get video.adj.rgamma", "get video.adj.bgamma"}},
        {"custom matrix of an older camera: matrix 1, rows summing to 1, reloaded", kOlder, 700, 1, kNone, kNone,
         kSet, 5114, 1, M("", {9, 0.2f, 0.1f, 0.1f, 9, 0.1f, 0, 0, 9}), {{"video.adj.matrix", "1"}}, 0,
         "userMatrix: 0.7 0.2 0.1 0.1 0.8 0.1 0 0 1",
         {"cstats", "get video.adj.matrix",
          "set info.matrix1:\"userMatrix 0.700000 0.200000 0.100000 0.100000 0.800000 0.100000 0.000000 "
          "0.000000 1.000000 \"",
          "set video.adj.matrix:2", "get video.adj.matrix", "set video.adj.matrix:1", "get video.adj.matrix"}},
        {"custom matrix 3 is toggled through 1", kOlder, 700, 1, kNone, kNone, kSet, 5114, 1,
         M("mine", {1, 0, 0, 0, 1, 0, 0, 0, 1}), {{"video.adj.matrix", "3"}}, 0, "mine: 1 0 0 0 1 0 0 0 1",
         {"cstats", "get video.adj.matrix",
          "set info.matrix3:\"mine 1.000000 0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 0.000000 "
          "1.000000 \"",
          "set video.adj.matrix:1", "get video.adj.matrix", "set video.adj.matrix:3", "get video.adj.matrix"}},
        {"custom matrix number 0 names none: nothing written", kOlder, 700, 1, kNone, kNone, kSet, 5114, 1,
         M("mine", {1, 0, 0, 0, 1, 0, 0, 0, 1}), {{"video.adj.matrix", "0"}}, 136, "mine: 1 0 0 0 1 0 0 0 1",
         {"cstats", "get video.adj.matrix"}},
        {"calibration matrix without a name", kQv16, 700, 1, kNone, kNone, kSet, 5116, 1,
         M("", {1, 0, 0, 0, 1, 0, 0, 0, 1}), {}, 0, "calibMatrix: 1 0 0 0 1 0 0 0 1",
         {"cstats",
          "set video.adj.cmatrix:\"calibMatrix 1.000000 0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 "
          "0.000000 1.000000 \""}},
        {"white balance of an older camera", kOlder, 650, 1, kNone, kNone, kSet, 5100, 1, F({2.0f, 0.5f}), {}, 0,
         "2 0.5",
         {"cstats", "set video.adj.red:8192", "get video.adj.red", "set video.adj.green:4096", "get video.adj.green",
          "set video.adj.blue:2048", "get video.adj.blue"},
         [](CameraRecord& r) {
             // With a sensor gain of 2 and a scale of one half, a gain of 1 is written as 1024 * 2
             // / 0.5 = 4096. Red 2.0 therefore becomes 8192 and blue 0.5 becomes 2048.
             SetAt<float>(r.pHardAdj, 4 * 174, 2.0f);
             r.pHardAdj->word[139] = 32768;
         }},
        {"gains that do not fit a word: nothing written", kOlder, 700, 1, kNone, kNone, kSet, 5150, 1,
         D({1e10, 1.0, 1e-10}), {}, 114, "1e+10 1 1e-10", {"cstats"}},
        {"gains that are no number: nothing written", kQv16, 10416, 1, kNone, kNone, kSet, 5100, 1,
         F({NAN, 1.0f}), {}, 114, "nan 1", {"cstats"}},
        {"white balance of a Qv16 camera", kQv16, 10416, 1, kNone, kNone, kSet, 5150, 1, D({1.25, 9.0, 0.5}), {}, 0,
         "1.25 1 0.5",
         {"cstats", "set video.adj.wbred:1.250000", "get video.adj.wbred", "set video.adj.wbblue:0.500000",
          "get video.adj.wbblue"}},
        {"offset from the Setup's float", kOlder, 700, 1, kNone, kNone, kSet, 5101, 1, F({0.5f}), {}, 0, "0.5",
         {"cstats", "set video.adj.offset:512", "get video.adj.offset"}},
        {"hue halves away from zero", kOlder, 700, 1, kNone, kNone, kSet, 5105, 1, F({-10.5f}), {}, 0, "-11",
         {"cstats", "set video.adj.hue:-11", "get video.adj.hue"}},
        {"tone curve of a Qv16 camera without a name", kQv16, 700, 1, kNone, kNone, kSet, 5113, 1,
         [](void* p) {
             // The zeroed record supplies both the missing name, which the library replaces by
             // "tone", and the first point (0, 0).
             ToneCurveRec c{};
             c.count = 2;
             // Coordinates alternate x and y, so elements 2 and 3 are the second point, (1, 1).
             c.points[2] = 1;
             c.points[3] = 1;
             std::memcpy(p, &c, sizeof c);
         },
         {}, 0, "tone: 0 0 1 1", {"cstats", "set video.adj.tone:\"tone 0 0 1 1\"", "get video.adj.tone"}},
        {"name", kOlder, 700, 2, kNone, "{ }", kSet, 4098, 1, T("take 4"), {}, 0, "take 4",
         {"cstats", "set meta.name:\"take 4\"", "get meta.name"}},
        {"comment with its line break", kOlder, 700, 2, kNone, kStored, kSet, 4210, 1, T("one\r\ntwo"), {}, 0,
         "one\\r\\ntwo", {"cstats", "set c1.meta.comment \"one\\ntwo\"", "get c1.meta.comment"}},
        {"resolution is not written", kOlder, 700, 1, kNone, kNone, kSet, 5131, 1, U(7), {}, 114, "7 0", {}},
        {"a white-balance word alone is not written", kOlder, 700, 1, kNone, kNone, kSet, 5001, 1, F({1.0f}), {},
         114, "1", {}},
        {"a flash cine's parameters: stored-settable and supported", kOlder, 700, 1, kNone, kNone, kSet, 5102, 1001,
         F({2.0f}), {}, 0, "2", {"set fc0.adj.gain:2048", "get fc0.adj.gain"},
         [](CameraRecord& r) { r.FlashCineCount = 1; }},
        {"a flash cine takes no high-quality mode", kOlder, 700, 1, kNone, kNone, kSet, 4102, 1001, U(1), {}, 136, "1", {},
         [](CameraRecord& r) { r.FlashCineCount = 1; }},
    };
    // Integer cameras take image adjustments in 1/1024, rounded: gamma 2.2 is 2252.8 and goes out
    // as 2253, 0.1 is 102.4 and goes out as 102, and the caller gets back 2253/1024 and 102/1024.
    // Hue is sent in whole units. The 9s on the matrix diagonal are ignored: the first row's is
    // recomputed as 1 - 0.2 - 0.1 = 0.7.
    Check(rows);
}

// A curve whose text would not fit one request is refused before anything
// goes to the camera: a 255-character name and 32 points of 12 characters
// each make more than the 997 characters a text may have.
TEST_F(CineRouting, CurveTextPastTheRequestLimitIsNotSent) {
    // Set up by hand because the test needs its own curve record after the call, which a row's
    // buffer would not give it.
    qvcam::Camera& cam = Start(kQv16);
    Attach(kCn, cam);
    CP[kCn].CamVer = kQv16;
    CP[kCn].FirmwareVersion = 700;
    CP[kCn].Caps.maxcines = 16;
    CP[kCn].PartitionCnt = 1;
    ToneCurveRec c{};
    // One byte less than the field, so the zero from the initialisation remains as the terminator.
    std::memset(c.name, 'n', sizeof c.name - 1);
    c.count = 32;
    // Each of the 64 values prints as "-1.23457e+06", 12 characters. With a space before each that
    // is 64 * 13 = 832, and 255 for the name makes 1087, past the limit of 997.
    for (float& v : c.points) v = -1234567.0f;
    cam.ClearRequests();
    EXPECT_EQ(QvCineSet(kCn, 1, 5113, &c), 114);
    // Reading the states is still allowed; what must not appear is a set.
    EXPECT_EQ(cam.Requests(), (Requests{"cstats"}));
    // The refused call has to leave the caller's curve as it was, checked on the last element.
    EXPECT_EQ(c.points[63], -1234567.0f);
}

// Selectors 9008-9017 and 9019 answer whether the live form of their image
// adjustment exists on the camera's firmware (9017 the tone curve's: on
// older cameras by the firmware alone).
TEST_F(CineRouting, LiveFlagsFollowTheLiveForms) {
    struct Case {
        uint32_t sel, fw, expected;
    };
    // The pairs are the last firmware without the form and the first one with it, so a gate off by
    // one fails on one side. They match the live column of the selector each flag stands for.
    constexpr Case kCases[] = {
        {9008, 322, 0}, {9008, 323, 1},   // offset
        {9010, 323, 1},                   // gamma
        {9012, 440, 0}, {9012, 441, 1},   // hue
        {9013, 675, 0}, {9013, 676, 1},   // flare
        {9014, 366, 0}, {9014, 367, 1},   // red pedestal
        {9016, 523, 0}, {9016, 524, 1},   // red gamma
        {9019, 523, 0}, {9019, 524, 1},   // as 9016
        {9015, 900, 0},                   // red gain: Qv16 cameras only
        {9017, 366, 0}, {9017, 367, 1},   // tone curve
    };
    // One camera serves all cases; only the model and firmware in its record change.
    qvcam::Camera& cam = Start(kOlder);
    Attach(kCn, cam);
    for (const Case& c : kCases) {
        CP[kCn].CamVer = kOlder;
        CP[kCn].FirmwareVersion = c.fw;
        // Neither 0 nor 1, so a call that reports success without storing an answer fails the
        // comparison.
        uint32_t v = 7;
        // A missing form is a valid answer, 0 in the value, and not an error status.
        EXPECT_EQ(QvGet(kCn, c.sel, &v), 0) << c.sel;
        EXPECT_EQ(v, c.expected) << c.sel << " at " << c.fw;
    }
    // The firmware stays at 367 from the last case. Red gain, which was 0 on an older camera even
    // at 900, is now 1, so it follows the generation.
    CP[kCn].CamVer = kQv16;
    for (const uint32_t sel : {9015u, 9017u}) {
        uint32_t v = 0;
        EXPECT_EQ(QvGet(kCn, sel, &v), 0);
        EXPECT_EQ(v, 1u) << sel;
    }
}

// The active partition's capacity of a network camera is its default cine's
// frame count; a read that fails gives 0.
TEST_F(CineRouting, ActiveCapacityOfANetworkCamera) {
    qvcam::Camera& cam = Start(kOlder);
    Attach(kCn, cam);
    cam.SetVar("defc.frcount", "2345");
    EXPECT_EQ(QvfActiveCineCapacity(kCn), 2345u);
    // The variable still holds 2345, so the 0 below shows that a failed read does not fall back on
    // the count read before.
    cam.SetErrorReply("get defc.frcount", "ERR: name");
    EXPECT_EQ(QvfActiveCineCapacity(kCn), 0u);
}

}  // namespace
