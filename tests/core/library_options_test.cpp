// Library options by number and the log options.
#include <gtest/gtest.h>

#include <functional>

#include "diag/log_fixture.h"
#include "core/library_options.h"
#include "core/library_state.h"
#include "platform/registry.h"
#include "diag/log_sink.h"
#include "core/registry_values.h"

namespace {

std::string Pref(const std::string& name) {
    std::vector<uint8_t> data;
    if (plat::RegGetValue(plat::Hive::CurrentUser, kRegPreferencesKey, name, nullptr, &data) != 0) return "<missing>";
    return std::string(reinterpret_cast<const char*>(data.data()), data.size()).c_str();
}

struct RangeCase {
    int32_t option;
    bool nullValue;
    ErrCode set, get;
};

// Null pointers are refused before the number is looked at; numbers outside
// 1..10 and the read-only option 8 are not supported.
TEST(LibraryOptions, NumbersAndNullPointers) {
    const RangeCase cases[] = {
        {0, false, 136, 136},   {11, false, 136, 136},  {-1, false, 136, 136}, {8, false, 136, 0},
        {0, true, -200, -200},  {11, true, -200, -200}, {7, true, -200, -200},
    };
    for (const RangeCase& c : cases) {
        uint32_t v = 0;
        uint32_t* p = c.nullValue ? nullptr : &v;
        EXPECT_EQ(QvSetDllsOption(c.option, p), c.set) << c.option;
        EXPECT_EQ(QvGetDllsOption(c.option, p), c.get) << c.option;
    }
}

struct RegistryOptionCase {
    int32_t option;
    const char* name;
    uint32_t fallback;
};

// Options 2..6 live in the registry: a getter with nothing stored returns
// and stores its default (100 for "Throttle"), a setter's value is read back.
TEST(LibraryOptions, RegistryOptionsStoreTheirDefaults) {
    const RegistryOptionCase cases[] = {
        {2, "PerCameraAcqParams", 0}, {3, "UseGpu", 0}, {4, "UseOpenGL", 0}, {5, "ImgTransfFmt", 0}, {6, "Throttle", 100},
    };
    for (const RegistryOptionCase& c : cases) {
        uint32_t v = 12345;
        EXPECT_EQ(QvGetDllsOption(c.option, &v), 0) << c.name;
        EXPECT_EQ(v, c.fallback) << c.name;
        EXPECT_EQ(Pref(c.name), std::to_string(c.fallback)) << c.name;
        v = 7;
        EXPECT_EQ(QvSetDllsOption(c.option, &v), 0) << c.name;
        EXPECT_EQ(Pref(c.name), "7") << c.name;
        v = 0;
        EXPECT_EQ(QvGetDllsOption(c.option, &v), 0) << c.name;
        EXPECT_EQ(v, 7u) << c.name;
    }
    // Registration reads option 2 into memory; the setter alone does not.
    PerCameraAcqParams = 0;
    EXPECT_EQ(ReadPerCameraAcqParamsOption(), 0);
    EXPECT_EQ(PerCameraAcqParams, 7u);
}

struct MemoryOptionCase {
    int32_t option;
    uint32_t value;
    std::function<uint32_t()> stored;   // the memory value the option lands in
    uint32_t expectStored, expectGet;
};

// Options 1, 7 and 10 are memory values, each set and read back. Option 1
// replaces the whole option word with "simulated only" for any nonzero
// value (error boxes then follow the debug option), and leaves it alone for
// 0. Option 8 reads the enumeration flag.
TEST(LibraryOptions, MemoryOptions) {
    EnableDllMessages = 0x10000001u;
    DebugOption = 1;
    ShowErrorBoxes = 0;
    const MemoryOptionCase cases[] = {
        {1, 0, [] { return EnableDllMessages.load(); }, 0x10000001u, 0},
        {1, 5, [] { return EnableDllMessages.load(); }, 0x40000000u, 1},
        {7, 1, [] { return NoOfflineStamp; }, 1, 1},
        {10, 2, [] { return PackedFormatsAllowed.load(); }, 2, 2},
    };
    for (const MemoryOptionCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "option " << c.option << " = " << c.value);
        uint32_t v = c.value;
        EXPECT_EQ(QvSetDllsOption(c.option, &v), 0);
        EXPECT_EQ(c.stored(), c.expectStored);
        v = 12345;
        EXPECT_EQ(QvGetDllsOption(c.option, &v), 0);
        EXPECT_EQ(v, c.expectGet);
    }
    EXPECT_EQ(ShowErrorBoxes, 1u);
    bNewEnum = 1;
    uint32_t v = 0;
    EXPECT_EQ(QvGetDllsOption(8, &v), 0);
    EXPECT_EQ(v, 1u);
    bNewEnum = 0;
    EnableDllMessages = 0;
    DebugOption = 0;
    ShowErrorBoxes = 0;
    NoOfflineStamp = 0;
    PackedFormatsAllowed = 6;
}

struct LogOptionCase {
    int32_t set, get;
    const char* name;
};

// Each log option writes its own DWORD of the Debug key and its getter reads
// the same one back; a crossed row shows as a wrong value.
TEST(LogOptions, SetAndGetPairs) {
    const LogOptionCase cases[] = {
        {100, 200, "quorvan"}, {101, 201, "qvcon"},   {102, 202, "qvint"},   {103, 203, "qvfile"},
        {104, 204, "qvsig"},   {105, 205, "qvsigv"},  {106, 206, "toram"},   {107, 207, "qvrange"},
        {108, 208, "qvstreamer"}, {109, 209, "qvpy"},
    };
    int n = 1;
    for (const LogOptionCase& c : cases) {
        EXPECT_EQ(QvSetDllsLogOption(c.set, n * 16), 0) << c.name;
        uint32_t stored = 0;
        EXPECT_EQ(DebGetRegistryVal(c.name, &stored), 0);
        EXPECT_EQ(stored, static_cast<uint32_t>(n * 16)) << c.name;
        ++n;
    }
    n = 1;
    for (const LogOptionCase& c : cases) {
        uint32_t v = 0;
        EXPECT_EQ(QvGetDllsLogOption(c.get, &v), 0) << c.name;
        EXPECT_EQ(v, static_cast<uint32_t>(n++ * 16)) << c.name;
    }
    SetToRamCrt(0);
}

// Unknown log options give 114 and leave the value untouched; the refusal is
// logged with the function's name.
TEST_F(LogFixture, UnknownLogOptions) {
    Open(1);
    uint32_t v = 77;
    EXPECT_EQ(QvGetDllsLogOption(250, &v), 114);
    EXPECT_EQ(v, 77u);
    EXPECT_EQ(QvSetDllsLogOption(110, 1), 114);
    EXPECT_EQ(QvGetDllsLogOption(209, nullptr), -200);
    CloseLog();
    std::string log = ReadLog();
    EXPECT_NE(log.find("\nErrCode= 114 from QvGetDllsLogOption"), std::string::npos) << log;
    EXPECT_NE(log.find("\nErrCode= 114 from QvSetDllsLogOption"), std::string::npos) << log;
}

// Option 106 off while a RAM log holds texts: the next text is followed by
// the notice and everything is flushed.
TEST_F(LogFixture, ToRamOffThroughTheLogOption) {
    Open(1, 1);
    Debputs("held");
    EXPECT_EQ(QvSetDllsLogOption(106, 0), 0);
    std::string expected = std::string("held\nQvSetDllsLogOption(106, 0)\nToRam changed its value to 0") + kToRamOffNotice + kRamFlushMark;
    EXPECT_EQ(ReadLog(), expected);
    uint32_t toram = 1;
    DebGetRegistryVal("toram", &toram);
    EXPECT_EQ(toram, 0u);
    CloseLog();
}

}  // namespace
