// The settings store: getters that write their defaults, names with key
// paths, cut and dropped texts, the status history, the save counter, the
// dictionary, and values that outlive a process.
#include <arpa/inet.h>
#include <sys/wait.h>

#include <clocale>
#include <cstdlib>

#include "log_fixture.h"
#include "registry_folder.h"
#include "platform/child_run.h"
#include "platform/registry.h"
#include "core/camera_record.h"
#include "qvcon/pool.h"
#include "transport/cmd_timeouts.h"
#include "camera/camera_registry.h"

namespace {

std::string Stored(const std::string& key, const std::string& name, long* code = nullptr) {
    std::vector<uint8_t> data;
    long c = plat::RegGetValue(plat::Hive::CurrentUser, key, name, nullptr, &data);
    if (code) *code = c;
    return c == 0 ? std::string(reinterpret_cast<const char*>(data.data()), data.size()).c_str() : "<missing>";
}
std::string Pref(const std::string& name) { return Stored(kRegPreferencesKey, name); }
bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

struct IntCase {
    const char* what;
    const char* stored;   // nullptr: no value
    int32_t callerValue;
    ErrCode code;
    int32_t value;
    const char* storedAfter;
};

// A missing or empty value takes the caller's number and stores it; a text
// gives its leading decimal number; the read's code is returned (2 when the
// value was missing, even though the default was written).
TEST(RegistryStore, GetRegistryIntTable) {
    const IntCase cases[] = {
        {"missing", nullptr, 7, 2, 7, "7"},
        {"empty", "", -3, 0, -3, "-3"},
        {"number", "42", 7, 0, 42, "42"},
        {"leading digits", "12abc", 7, 0, 12, "12abc"},
        {"no digits", "abc", 7, 0, 0, "abc"},
        {"negative", "-15", 7, 0, -15, "-15"},
    };
    int n = 0;
    for (const IntCase& c : cases) {
        std::string name = "IntCase" + std::to_string(n++);
        if (c.stored) { ASSERT_EQ(QvfSetRegistryVal(name.c_str(), c.stored), 0); }
        int32_t value = c.callerValue;
        EXPECT_EQ(QvfGetRegistryInt(name.c_str(), &value), c.code) << c.what;
        EXPECT_EQ(value, c.value) << c.what;
        EXPECT_EQ(Pref(name), c.storedAfter) << c.what;
    }
    EXPECT_EQ(QvfGetRegistryInt("X", nullptr), -200);
}

// Doubles and strings follow the same rule: the caller's value is the default
// and is written back ("%f" for a double); a stored text wins.
TEST(RegistryStore, DoubleAndStringDefaults) {
    double d = 1.5;
    EXPECT_EQ(QvfGetRegistryDouble("DataSpCoeff", &d), 2);
    EXPECT_EQ(d, 1.5);
    EXPECT_EQ(Pref("DataSpCoeff"), "1.500000");
    ASSERT_EQ(QvfSetRegistryVal("DataSpCoeff", "0.25"), 0);
    EXPECT_EQ(QvfGetRegistryDouble("DataSpCoeff", &d), 0);
    EXPECT_EQ(d, 0.25);

    char text[16] = "default";
    EXPECT_EQ(QvfGetRegistryStr("SomeText", text, sizeof text), 2);
    EXPECT_STREQ(text, "default");
    EXPECT_EQ(Pref("SomeText"), "default");
    ASSERT_EQ(QvfSetRegistryStr("SomeText", "stored"), 0);
    EXPECT_EQ(QvfGetRegistryStr("SomeText", text, sizeof text), 0);
    EXPECT_STREQ(text, "stored");
}

// Numbers are written and read in the C locale, whatever the process's
// locale says: a German client must not store "1,500000".
TEST(RegistryStore, NumbersIgnoreTheLocale) {
    if (!setlocale(LC_NUMERIC, "de_DE.UTF-8") && !setlocale(LC_NUMERIC, "de_DE")) GTEST_SKIP() << "no comma locale";
    EXPECT_EQ(QvfSetRegistryDouble("Coeff", 2.5), 0);
    double d = 0;
    EXPECT_EQ(QvfGetRegistryDouble("Coeff", &d), 0);
    setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(Pref("Coeff"), "2.500000");
    EXPECT_EQ(d, 2.5);
}

// "a\b\c" names the value c of the key a\b under "User Preferences".
TEST(RegistryStore, PreferenceNamesWithKeyPaths) {
    ASSERT_EQ(QvfSetRegistryInt("CamSaveCount\\Serial123", 9), 0);
    EXPECT_EQ(Stored(std::string(kRegPreferencesKey) + "\\CamSaveCount", "Serial123"), "9");
    ASSERT_EQ(QvfSetRegistryVal("a\\b\\c", "deep"), 0);
    EXPECT_EQ(Stored(std::string(kRegPreferencesKey) + "\\a\\b", "c"), "deep");
    std::string key, value;
    SplitPreferenceName("plain", &key, &value);
    EXPECT_EQ(key, "");
    EXPECT_EQ(value, "plain");
}

// A preference longer than the buffer is cut to size - 1 with 234; the
// any-key reader drops it instead and leaves the size alone.
TEST(RegistryStore, LongTextsCutOrDropped) {
    ASSERT_EQ(QvfSetRegistryVal("Long", "abcdef"), 0);
    char buf[4] = "zzz";
    EXPECT_EQ(QvfGetRegistryVal("Long", buf, sizeof buf), 234);
    EXPECT_STREQ(buf, "abc");
    char exact[7];
    EXPECT_EQ(QvfGetRegistryVal("Long", exact, sizeof exact), 0) << "six characters and the terminator fit";
    EXPECT_STREQ(exact, "abcdef");

    ASSERT_EQ(QvfSetRegistryValue("Software\\Other", "Sub", "v", "abcdef"), 0);
    char any[8] = "zzz";
    uint32_t size = 4;
    EXPECT_EQ(QvfGetRegistryValue("Software\\Other", "Sub", "v", any, &size), 234);
    EXPECT_STREQ(any, "");
    EXPECT_EQ(size, 4u);
    size = sizeof any;
    EXPECT_EQ(QvfGetRegistryValue("Software\\Other", "Sub", "v", any, &size), 0);
    EXPECT_STREQ(any, "abcdef");
    EXPECT_EQ(size, 7u) << "the stored length, terminator included";
    size = sizeof any;
    std::strcpy(any, "zzz");
    EXPECT_EQ(QvfGetRegistryValue("Software\\Nowhere", nullptr, "v", any, &size), 2);
    EXPECT_STREQ(any, "");
    EXPECT_EQ(size, static_cast<uint32_t>(sizeof any));
    // A key with subkeys stays; its leaf can go.
    EXPECT_EQ(QvfDeleteRegistryKey("Software\\Other"), 5);
    EXPECT_EQ(QvfDeleteRegistryKey("Software\\Other\\Sub"), 0);
}

struct AlgoCase {
    const char* stored;
    int32_t value;
    const char* storedAfter;
};

// Only 1 to 6 are algorithms; anything else (or nothing) becomes 4 and is
// stored, returning the write's code.
TEST(RegistryStore, IntAlgoAndSmoothZoom) {
    const AlgoCase cases[] = {{"9", 4, "4"}, {"3", 3, "3"}, {nullptr, 4, "4"}, {"0", 4, "4"}, {"6", 6, "6"}};
    int n = 0;
    for (const AlgoCase& c : cases) {
        std::string name = "Algo" + std::to_string(n++);
        if (c.stored) QvfSetRegistryVal(name.c_str(), c.stored);
        int32_t value = -1;
        EXPECT_EQ(QvfGetIntAlgoRegistryVal(name.c_str(), &value), 0) << name;
        EXPECT_EQ(value, c.value) << name;
        EXPECT_EQ(Pref(name), c.storedAfter) << name;
    }
    int32_t zoom = -1;
    EXPECT_EQ(QvfGetSmoothZoomRegistryVal(&zoom), 0);
    EXPECT_EQ(zoom, 1);
    EXPECT_EQ(Pref("SmoothZoom"), "1");
    QvfSetRegistryVal("SmoothZoom", "0");
    EXPECT_EQ(QvfGetSmoothZoomRegistryVal(&zoom), 0);
    EXPECT_EQ(zoom, 0);
}

// The debug DWORDs: 0 and the not-found code when missing, the value after a
// write; the key's unnamed value is the empty name.
TEST(RegistryStore, DebugValues) {
    uint32_t v = 99;
    EXPECT_EQ(DebGetRegistryVal("nothing", &v), 2);
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(DebSetRegistryVal("qvcon", 0x80000001u), 0);
    EXPECT_EQ(DebGetRegistryVal("QVCON", &v), 0);
    EXPECT_EQ(v, 0x80000001u);
    EXPECT_EQ(DebSetRegistryVal("", 1), 0);
    EXPECT_EQ(DebGetRegistryVal("", &v), 0);
    EXPECT_EQ(v, 1u);
}

// DWORDs written by another tool with a wrong size: an empty value reads as 0
// without touching a null data pointer, a longer one is refused (234) and
// never copied past the 4 bytes.
TEST(RegistryStore, DebugValuesOfOddSize) {
    const uint8_t five[5] = {1, 2, 3, 4, 5};
    struct {
        const char* name;
        const void* data;
        size_t size;
        long code;
        uint32_t value;
    } cases[] = {{"empty", nullptr, 0, 0, 0u}, {"short", five, 2, 0, 0x0201u}, {"long", five, 5, 234, 0u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(plat::RegSetValue(plat::Hive::CurrentUser, kRegDebugKey, c.name, plat::RegType::Dword, c.data, c.size), 0);
        uint32_t v = 99;
        EXPECT_EQ(DebGetRegistryVal(c.name, &v), c.code);
        EXPECT_EQ(v, c.value);
    }
}

// Passwords and secrets never reach the log in clear, whatever their case;
// other values are logged as they are.
TEST_F(LogFixture, SecretPreferencesAreMaskedInTheLog) {
    Open(1);
    const char* secret[] = {"SSH\\CameraPassword", "pwd", "MySecretKey", "scpPWD", "Passwords\\root"};
    for (const char* name : secret) {
        QvfSetRegistryVal(name, "hunter2");
        char buf[16];
        QvfGetRegistryVal(name, buf, sizeof buf);
        EXPECT_STREQ(buf, "hunter2") << "masked only in the log";
    }
    QvfSetRegistryVal("Passport", "visible");
    CloseLog();
    std::string log = ReadLog();
    EXPECT_EQ(log.find("hunter2"), std::string::npos) << log;
    EXPECT_NE(log.find("\nQvfSetRegistryVal path: Software\\Kalvorin\\User Preferences\\SSH key: CameraPassword val: "
                       "**** hRetAcc:0"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("key: pwd val: **** hRetAcc:0  AllocatedSize:16 RetSize:8"), std::string::npos) << log;
    EXPECT_NE(log.find("key: Passport val: visible"), std::string::npos);
}

// ---- per camera ----

class CameraRegistry : public ::testing::Test {
protected:
    void SetUp() override {
        CP[0].CamIpAddr.sin_addr.s_addr = htonl(0xC0A80001);
        CP[0].Serial = 1234;
        CP[0].CamVer = 7001;
        CP[0].CamSaveCount = 5;
        QvfClearCamStatusRegistryValue(0);
        QvfDeleteRegistryKey((std::string(kRegPreferencesKey) + "\\CamSaveCount").c_str());
    }
    std::string StatusKey() const { return std::string(kRegStatusKey) + "\\c0a80001,1234,7001"; }
};

// The same status text is stored once, with force once more; a successful
// write reports the free slot's not-found code; the reader lists the texts
// with commas and the code of the first missing slot.
TEST_F(CameraRegistry, StatusHistory) {
    EXPECT_EQ(QvfSetCamStatusRegistryValue(0, "175", 0), 2);
    EXPECT_EQ(QvfSetCamStatusRegistryValue(0, "175", 0), 0) << "already there: nothing written";
    EXPECT_EQ(QvfSetCamStatusRegistryValue(0, "175", 1), 2);
    EXPECT_EQ(QvfSetCamStatusRegistryValue(0, "other", 0), 2);
    std::string s1 = Stored(StatusKey(), "Status_1");
    EXPECT_TRUE(EndsWith(s1, " = 175")) << s1;
    EXPECT_TRUE(EndsWith(Stored(StatusKey(), "Status_2"), " = 175"));
    EXPECT_TRUE(EndsWith(Stored(StatusKey(), "Status_3"), " = other"));

    char buf[512];
    EXPECT_EQ(QvfGetCamStatusRegistryValues(0, buf, sizeof buf), 2);
    std::string all = buf;
    EXPECT_EQ(std::count(all.begin(), all.end(), ','), 3);
    EXPECT_TRUE(EndsWith(all, " = other,")) << all;
    // A buffer too small for the second text stops the list after the first.
    char small[40];
    QvfGetCamStatusRegistryValues(0, small, static_cast<uint32_t>(s1.size() + 2));
    EXPECT_EQ(std::string(small), s1 + ",");
    EXPECT_EQ(QvfClearCamStatusRegistryValue(0), 0);
    EXPECT_EQ(QvfGetCamStatusRegistryValues(0, buf, sizeof buf), 2);
    EXPECT_STREQ(buf, "");
}

// Ten slots hold the history; an eleventh text is not written.
TEST_F(CameraRegistry, StatusHistoryHoldsTen) {
    for (int i = 0; i < 10; ++i) EXPECT_EQ(QvfSetCamStatusRegistryValue(0, std::to_string(i).c_str(), 0), 2);
    EXPECT_EQ(QvfSetCamStatusRegistryValue(0, "eleventh", 0), 0);
    long code;
    Stored(StatusKey(), "Status_11", &code);
    EXPECT_EQ(code, 2);
    char buf[2000];
    EXPECT_EQ(QvfGetCamStatusRegistryValues(0, buf, sizeof buf), 0) << "ten read: 0";
    EXPECT_EQ(std::string(buf).find("eleventh"), std::string::npos);
}

// A text too long for a slot is kept cut; sent again it is still known, so
// ten long texts cannot push out every later status.
TEST_F(CameraRegistry, LongStatusTextsAreKnownWhenSentAgain) {
    const std::string longText(120, 'x');
    const std::string almost = std::string(90, 'y');
    EXPECT_EQ(QvfSetCamStatusRegistryValue(0, longText.c_str(), 0), 2);
    EXPECT_EQ(QvfSetCamStatusRegistryValue(0, almost.c_str(), 0), 2);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(QvfSetCamStatusRegistryValue(0, longText.c_str(), 0), 0) << "already there: nothing written";
        EXPECT_EQ(QvfSetCamStatusRegistryValue(0, almost.c_str(), 0), 0) << "already there: nothing written";
    }
    long code;
    Stored(StatusKey(), "Status_3", &code);
    EXPECT_EQ(code, 2) << "two texts, two slots";
    // A different text that shares the kept part is a text of its own only
    // where the slot still shows a difference.
    EXPECT_EQ(QvfSetCamStatusRegistryValue(0, "short", 0), 2);
    EXPECT_TRUE(EndsWith(Stored(StatusKey(), "Status_3"), " = short"));
}

// Read-only registry: what is stored stays readable, a missing value is
// "not found" (not "access denied"), and only the writes fail.
class ReadOnlyRegistry : public ::testing::Test {
protected:
    void TearDown() override { plat::SetRegistryReadOnlyForTest(false); }
    // A preference and a Debug DWORD as read: their codes and values.
    static void ExpectReads(const char* pref, ErrCode prefCode, const char* text, const char* dword,
                            ErrCode dwordCode, uint32_t value) {
        char got[32] = "x";
        EXPECT_EQ(QvfGetRegistryVal(pref, got, sizeof got), prefCode) << pref;
        EXPECT_STREQ(got, text) << pref;
        uint32_t mask = 1;
        EXPECT_EQ(DebGetRegistryVal(dword, &mask), dwordCode) << dword;
        EXPECT_EQ(mask, value) << dword;
    }
};

TEST_F(ReadOnlyRegistry, ReadsWorkWhenWritesCannot) {
    ASSERT_EQ(QvfSetRegistryVal("ReadOnlyKept", "kept"), 0);
    ASSERT_EQ(DebSetRegistryVal("readonlymask", 9), 0);
    plat::SetRegistryReadOnlyForTest(true);
    ExpectReads("ReadOnlyKept", 0, "kept", "readonlymask", 0, 9);
    ExpectReads("ReadOnlyMissing", 2, "", "readonlymissing", 2, 0);
    int32_t number = 7;
    EXPECT_EQ(QvfGetRegistryInt("ReadOnlyMissing", &number), 2) << "a getter keeps the registry's code";
    EXPECT_EQ(number, 7);
    EXPECT_EQ(QvfSetRegistryVal("ReadOnlyKept", "changed"), 5);
    EXPECT_EQ(DebSetRegistryVal("readonlymask", 1), 5);
    ExpectReads("ReadOnlyKept", 0, "kept", "readonlymask", 0, 9);   // a failed write leaves the value
    plat::SetRegistryReadOnlyForTest(false);
    EXPECT_EQ(QvfSetRegistryVal("ReadOnlyKept", "changed"), 0) << "writable again";
}

// A read-only registry folder that holds no hive yet: reads find nothing.
TEST_F(ReadOnlyRegistry, FolderWithoutHiveFindsNothing) {
    RegistryFolderScope folder("readonly-fresh-hive", true);
    ExpectReads("Anything", 2, "", "", 2, 0);
    EXPECT_EQ(QvfSetRegistryVal("Anything", "1"), 5);
}

// The save counter: 0 stays in the record but 1 is stored; a missing value
// is written from the record; reset of all removes the key.
TEST_F(CameraRegistry, SaveCounter) {
    std::string key = std::string(kRegPreferencesKey) + "\\CamSaveCount";
    EXPECT_EQ(QvfSetCamSaveCount(0, 0), 0);
    EXPECT_EQ(CP[0].CamSaveCount, 0u);
    EXPECT_EQ(Stored(key, "Serial1234"), "1");
    EXPECT_EQ(QvfIncCamSaveCount(0), 0);
    EXPECT_EQ(Stored(key, "Serial1234"), "1");
    EXPECT_EQ(QvfIncCamSaveCount(0), 0);
    EXPECT_EQ(Stored(key, "Serial1234"), "2");
    EXPECT_EQ(QvfGetCamSaveCount(0), 2u);

    CP[0].Serial = 99;
    CP[0].CamSaveCount = 8;
    EXPECT_EQ(QvfGetCamSaveCount(0), 8u) << "missing: the record's count is the default";
    EXPECT_EQ(Stored(key, "Serial99"), "8");
    CameraCount = 1;   // reset of all touches the pool's cameras
    EXPECT_EQ(QvfResetCamSaveCount(0, 1), 0);
    CameraCount = 0;
    long code;
    Stored(key, "Serial99", &code);
    EXPECT_EQ(code, 2);
    EXPECT_EQ(CP[0].CamSaveCount, 1u);
    EXPECT_EQ(QvfSetCamSaveCount(kMaxCameras, 3), -292);
}

// The dictionary holds one value per camera address; the unregistration
// listing shows each address and its text.
TEST_F(LogFixture, CameraDictionary) {
    CameraIDInfo cams[2] = {};
    cams[0].address = htonl(0xC0A80001);
    cams[0].serial = 123;
    cams[0].cfa = 5;
    cams[0].maxcines = 16;
    cams[0].hwver = 7001;
    std::strcpy(cams[0].model, "Model");
    std::strcpy(cams[0].name, "Name");
    cams[1] = cams[0];
    cams[1].address = htonl(0x0A00000B);
    EXPECT_EQ(UpdateCameraDictionary(2, cams), 0);
    EXPECT_EQ(QvfGetCameraDicCount(), 2u);
    char text[64];
    EXPECT_EQ(QvfGetRegistryDic("c0a80001", text, sizeof text), 0);
    EXPECT_STREQ(text, "123,5,16,7001,Model,Name");
    Open(1);
    LogCameraDictionary();
    CloseLog();
    EXPECT_EQ(ReadLog(),
              "\nCameras stored in dictionary from registry. Count: 2\n"
              "                1. 192.168.  0.  1     123,5,16,7001,Model,Name\n"
              "                2.  10.  0.  0. 11     123,5,16,7001,Model,Name\n");
}

// ---- across processes ----

// A run of a separate program writes a value; the next run reads it. The
// child runs of this test binary do their part only when told to, and say
// when it is done.
constexpr const char* kChildVar = "QVCON_H3_CHILD_ACT";

TEST(RegistryChildRun, Act) {
    const char* act = std::getenv(kChildVar);
    if (!act) GTEST_SKIP() << "only as a child run";
    if (std::string(act) == "write") {
        ASSERT_EQ(QvfSetRegistryInt("RunValue", 4711), 0);
    } else {
        int32_t v = 0;
        ASSERT_EQ(QvfGetRegistryInt("RunValue", &v), 0);
        ASSERT_EQ(v, 4711);
    }
    child_run::Tell(kChildVar, 'D');
}

// The child's exit status, or -1 when it did not get its part done in time
// (it is then killed).
int RunChild(const char* act) {
    child_run::Child child = child_run::Child::Start(kChildVar, act, "RegistryChildRun.Act");
    if (child.Wait(30000) != 'D') return -1;   // generous: CI machines are loaded
    const int status = child.Reap();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(RegistryStore, ValueWrittenByOneRunIsReadByTheNext) {
    ASSERT_EQ(RunChild("write"), 0);
    int32_t v = 0;
    EXPECT_EQ(QvfGetRegistryInt("RunValue", &v), 0) << "the writer's value is here";
    EXPECT_EQ(v, 4711);
    ASSERT_EQ(RunChild("read"), 0);
}

}  // namespace
