// Settling the caller version at the first registration, and the tables that
// give each versioned structure's size for it.
#include "core/caller_version.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

#include "diag/debug_log.h"
#include "platform/dialog.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/system.h"

// A plain integer, so threshold tests read it like any global; CallerSizeVersion and
// SettleUndeclaredCallerVersion reach it through std::atomic_ref, because several threads may get
// there at once.
uint32_t CallerVersion = 0;

namespace {

// The size copy while it follows the threshold copy.
constexpr uint32_t kSizeFollowsCaller = 0xFFFFFFFFu;
// Holds either the marker or a settled version. The marker cannot be 0, since 0 already means that
// the client declared nothing.
std::atomic<uint32_t> gSizeVersion{kSizeFollowsCaller};

}  // namespace

// Loads the size copy once and tests that same value, so a settlement running in parallel yields
// either the old answer or the new one, never the marker itself.
uint32_t CallerSizeVersion() {
    const uint32_t v = gSizeVersion.load();
    return v == kSizeFollowsCaller ? std::atomic_ref<uint32_t>(CallerVersion).load() : v;
}

bool SettleUndeclaredCallerVersion(uint32_t version, bool alsoThreshold) {
    // Zero here normally means that the size copy still follows a threshold copy of 0. A client
    // that declared a version leaves at this point with nothing changed.
    if (CallerSizeVersion() != 0) return false;
    // Two threads passing their first structures at once: one of them decides.
    uint32_t expected = kSizeFollowsCaller;
    // The exchange succeeds only while the marker is still there, so a thread that passed the test
    // above but came second gets false and its version is dropped.
    if (!gSizeVersion.compare_exchange_strong(expected, version)) return false;
    if (alsoThreshold) {
        // Only a 0 is replaced. Without alsoThreshold the two copies part: sizes follow `version`
        // while threshold tests still see 0.
        uint32_t zero = 0;
        std::atomic_ref<uint32_t>(CallerVersion).compare_exchange_strong(zero, version);
    }
    return true;
}

// Leaves CallerVersion alone; a test that needs another threshold copy must set that itself.
void ResetCallerSizeVersionForTest() { gSizeVersion.store(kSizeFollowsCaller); }

namespace {

// {version, size in bytes}, ascending, as the interface grew.
constexpr CallerSizeRow kSizesAP[] = {{551, 40},   {578, 116},  {607, 280},  {614, 284},
                                      {624, 288},  {649, 304},  {658, 308},  {661, 312},
                                      {664, 4664}, {701, 4728}, {751, 4736}, {800, 4736}};
// Sizes need not grow with the version: 577 gives 36 bytes, 578 gives 32 and 587 gives 64. The
// lookup therefore relies on the order of the versions alone.
constexpr CallerSizeRow kSizesIP[] = {{551, 36}, {578, 32}, {587, 64}, {649, 64}, {800, 64}};
// This table starts at 578, so an older version such as 551 is clamped up and gets 44 bytes.
constexpr CallerSizeRow kSizesCO[] = {{578, 44},  {590, 60},  {605, 408}, {614, 420}, {617, 424}, {638, 436},
                                      {641, 440}, {644, 444}, {648, 448}, {654, 452}, {702, 460}, {800, 460}};
constexpr CallerSizeRow kSizesFP[] = {{578, 64}, {605, 68}, {607, 76}, {631, 80}, {800, 80}};
// The last row appears twice in the shipped table; the lookup is the same.
constexpr CallerSizeRow kSizesST[] = {
    {551, 804},   {552, 808},   {578, 888},   {605, 1044},  {606, 1504},  {607, 1548},  {614, 1560},
    {624, 1564},  {625, 1568},  {631, 1580},  {637, 5692},  {658, 5708},  {663, 5724},  {671, 5732},
    {691, 6008},  {693, 6904},  {701, 6984},  {702, 7240},  {709, 9344},  {719, 9856},  {720, 10112},
    {731, 10120}, {742, 10384}, {745, 10392}, {751, 10408}, {771, 10412}, {800, 10416}, {800, 10416}};
constexpr CallerSizeRow kSizesHA[] = {{551, 628}, {578, 680}, {593, 684}, {605, 712}, {607, 904}, {618, 908},
                                      {621, 916}, {631, 920}, {642, 924}, {647, 928}, {654, 940}, {800, 940}};

constexpr const char kHeaderVersionsKey[] = "Software\\Kalvorin\\QvCon Header Versions";
constexpr const char kDialogName[] = "Quorvan Dll's Compatibility";
constexpr int kCtrlKey = 0x11;
constexpr uint32_t kOldestKnown = 551;

std::string gExecutableForTest;

std::string ExecutableForChoice() {
    return gExecutableForTest.empty() ? plat::ExecutablePath() : gExecutableForTest;
}

// The subkey of an executable: its path with every backslash turned into a
// slash, so the path stays one key name.
std::string SubkeyFor(const std::string& exe) {
    std::string name = exe;
    for (char& c : name)
        if (c == '\\') c = '/';
    return std::string(kHeaderVersionsKey) + "\\" + name;
}

// Succeeds only for a value of exactly four bytes. On any failure *out keeps what the caller put
// there, which CheckQvConHeaderVersion relies on for its initial 0.
long ReadDword(const std::string& key, const char* name, uint32_t* out) {
    std::vector<uint8_t> data;
    long code = plat::RegGetValue(plat::Hive::LocalMachine, key, name, nullptr, &data);
    if (code != plat::kRegOk) return code;
    if (data.size() != sizeof *out) return plat::kRegMoreData;
    memcpy(out, data.data(), sizeof *out);
    return plat::kRegOk;
}

// The executable's last-write time as the two words of a FILETIME.
bool ExecutableTime(const std::string& exe, uint32_t* low, uint32_t* high) {
    // The outputs are written only on success, so callers set them to 0 beforehand.
    uint64_t t = 0;
    if (!plat::FileModifiedTime(exe, &t)) return false;
    *low = static_cast<uint32_t>(t);
    *high = static_cast<uint32_t>(t >> 32);
    return true;
}

}  // namespace

void SetHeaderVersionExecutableForTest(const std::string& path) { gExecutableForTest = path; }

std::span<const CallerSizeRow> CallerSizeRows(CallerSizeTable table) {
    switch (table) {
        case CallerSizeTable::AP: return kSizesAP;
        case CallerSizeTable::IP: return kSizesIP;
        case CallerSizeTable::CO: return kSizesCO;
        case CallerSizeTable::FP: return kSizesFP;
        case CallerSizeTable::ST: return kSizesST;
        case CallerSizeTable::HA: return kSizesHA;
    }
    // Reached only by a value outside the enumeration; CallerSize turns the empty span into a size
    // of 0.
    return {};
}

// Example with AP: version 700 stops at row 701 and returns the row before it, 4664. Version 0 is
// clamped to 551 and gives 40; version 900 is clamped to 800, finds no later row and gives 4736.
uint32_t CallerSize(CallerSizeTable table, uint32_t version) {
    std::span<const CallerSizeRow> rows = CallerSizeRows(table);
    if (rows.empty()) return 0;
    uint32_t v = version;
    if (v < rows.front().version) v = rows.front().version;
    if (v > rows.back().version) v = rows.back().version;
    for (size_t i = 1; i < rows.size(); ++i)
        if (rows[i].version > v) return rows[i - 1].size;
    return rows.back().size;
}

// The executable's path selects the key and its last-write time proves the entry still belongs to
// it. A rebuilt or replaced executable at the same path therefore fails the comparison, and its
// old choice is ignored.
long ReadStoredHeaderVersion(uint32_t* stored) {
    std::string exe = ExecutableForChoice();
    uint32_t low = 0, high = 0;
    if (exe.empty() || !ExecutableTime(exe, &low, &high)) return -1;
    std::string key = SubkeyFor(exe);
    long code = plat::RegKeyExists(plat::Hive::LocalMachine, key);
    if (code != plat::kRegOk) return code;
    uint32_t storedLow = 0, storedHigh = 0;
    if (ReadDword(key, "dwLowFileTime", &storedLow) != plat::kRegOk || storedLow != low) return -1;
    if (ReadDword(key, "dwHighFileTime", &storedHigh) != plat::kRegOk || storedHigh != high) return -1;
    // *stored is touched only here, after both time words matched, so each earlier return leaves
    // the caller's value as it was.
    return ReadDword(key, "QvCon Header Version", stored);
}

// Writes under the same key and value names that ReadStoredHeaderVersion reads. The time words
// must go with the version, because the reader refuses a version whose times do not match the
// file.
void StoreHeaderVersion(uint32_t version) {
    std::string exe = ExecutableForChoice();
    uint32_t low = 0, high = 0;
    ExecutableTime(exe, &low, &high);
    std::string key = SubkeyFor(exe);
    // A failing write only means the question comes again next time.
    plat::RegSetValue(plat::Hive::LocalMachine, key, "QvCon Header Version", plat::RegType::Dword, &version,
                      sizeof version);
    plat::RegSetValue(plat::Hive::LocalMachine, key, "dwLowFileTime", plat::RegType::Dword, &low, sizeof low);
    plat::RegSetValue(plat::Hive::LocalMachine, key, "dwHighFileTime", plat::RegType::Dword, &high, sizeof high);
}

// Uses a stored choice before the declared version, and asks the user only when neither will do or
// when Ctrl forces it. Declared 700 with 640 stored gives 640; declared 700 with nothing stored
// gives 700; declared 0 with nothing stored opens the dialog.
uint32_t CheckQvConHeaderVersion(int32_t declared) {
    uint32_t stored = 0;
    bool valid = ReadStoredHeaderVersion(&stored) == 0;
    if (DebOn(0))
        Debprintf("\nCheckQvConHeaderVersion: appiVer=%d  regVer=%d  ", declared, static_cast<int>(stored));
    // The comparison is signed, so a negative declaration counts as old. Ctrl reopens the question
    // for declarations below 607 even when a valid choice is stored, which is how a user can
    // change an earlier answer.
    bool ask = (declared < static_cast<int32_t>(kOldestKnown) && !valid) ||
               (declared < 607 && plat::KeyPressed(kCtrlKey));
    // A failed read left stored at 0, so testing it against the oldest known version also covers
    // the case where no valid entry exists.
    if (!ask) return stored >= kOldestKnown ? stored : static_cast<uint32_t>(declared);

    // Dialog 108: the requested version in the low half, the stored one in the
    // high half; the edit field starts at the requested version when that is
    // a current one, else at the stored one.
    uint32_t packed = (stored << 16) + (static_cast<uint32_t>(declared) & 0xFFFF);
    uint32_t requested = packed & 0xFFFF, storedShown = packed >> 16;
    char text[160];
    snprintf(text, sizeof text, "Version requested by the application: %d,\nversion stored on this computer: %d",
             static_cast<int>(requested), static_cast<int>(storedShown));
    // With Ctrl held, declared 580 and stored 620 preset the field to 620, while declared 606
    // presets it to 606.
    int preset = static_cast<int>(requested >= 606 ? requested : storedShown);
    packed = static_cast<uint32_t>(plat::DialogBox(kDialogName, text, preset));
    uint32_t chosen = packed & 0xFFFF;
    if (DebOn(0)) Debprintf("\n\nUser set version=%d  ", static_cast<int>(chosen));
    // Saved before returning, so the next start of the unchanged executable finds the answer and
    // does not ask again.
    StoreHeaderVersion(chosen);
    return chosen;
}

// Reports the threshold copy, whereas the size exports below use the size copy. After an
// undeclared client is settled without alsoThreshold, this still returns 0 while the sizes follow
// the settled version.
QVAPI uint32_t QvfCallerVersion(void) { return CallerVersion; }
QVAPI uint32_t QvfCallerSize_AP(void) { return CallerSize(CallerSizeTable::AP); }
QVAPI uint32_t QvfCallerSize_IP(void) { return CallerSize(CallerSizeTable::IP); }
QVAPI uint32_t QvfCallerSize_CO(void) { return CallerSize(CallerSizeTable::CO); }
QVAPI uint32_t QvfCallerSize_FP(void) { return CallerSize(CallerSizeTable::FP); }
QVAPI uint32_t QvfCallerSize_ST(void) { return CallerSize(CallerSizeTable::ST); }
QVAPI uint32_t QvfCallerSize_HA(void) { return CallerSize(CallerSizeTable::HA); }
