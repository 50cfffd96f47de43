// The registry stand-in: keys ignoring case, typed values, Windows codes, and
// a hive shared by two processes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace {

using plat::Hive;
using plat::RegType;

long SetText(Hive hive, const std::string& key, const std::string& name, const std::string& text) {
    return plat::RegSetValue(hive, key, name, RegType::String, text.c_str(), text.size() + 1);
}

std::string GetText(Hive hive, const std::string& key, const std::string& name, long* code) {
    std::vector<uint8_t> data;
    RegType type = RegType::None;
    *code = plat::RegGetValue(hive, key, name, &type, &data);
    if (*code != plat::kRegOk) return "<none>";
    return std::string(data.begin(), data.end()).c_str();
}

std::string RegistryDir() { return std::getenv("QVCON_REGISTRY_DIR"); }

// Keys and value names must match ignoring case and ignoring stray separators,
// or a value written as "Software\Kalvorin\Debug" would be lost to a reader of
// "software\kalvorin\DEBUG".
TEST(PlatformRegistry, KeysAndNamesIgnoreCase) {
    ASSERT_EQ(SetText(Hive::CurrentUser, "Software\\Kalvorin\\CaseTest", "QvCon", "x"), 0);
    long code;
    EXPECT_EQ(GetText(Hive::CurrentUser, "software\\kalvorin\\CASETEST", "qvcon", &code), "x");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(GetText(Hive::CurrentUser, "\\Software\\\\Kalvorin\\CaseTest\\", "QVCON", &code), "x");
    // A rewrite under another spelling replaces, it does not add a second value.
    ASSERT_EQ(SetText(Hive::CurrentUser, "SOFTWARE\\KALVORIN\\casetest", "qvCON", "y"), 0);
    std::vector<std::string> names;
    ASSERT_EQ(plat::RegEnumValues(Hive::CurrentUser, "Software\\Kalvorin\\CaseTest", &names), 0);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(GetText(Hive::CurrentUser, "Software\\Kalvorin\\CaseTest", "qvcon", &code), "y");
}

// The type travels with the value: a DWORD reader must be able to refuse a
// string, and the two hives are separate stores.
TEST(PlatformRegistry, TypedValuesAndSeparateHives) {
    uint32_t word = 0x80000001u;
    ASSERT_EQ(plat::RegSetValue(Hive::CurrentUser, "A\\B", "w", RegType::Dword, &word, 4), 0);
    std::vector<uint8_t> data;
    RegType type = RegType::None;
    ASSERT_EQ(plat::RegGetValue(Hive::CurrentUser, "a\\b", "W", &type, &data), 0);
    EXPECT_EQ(type, RegType::Dword);
    ASSERT_EQ(data.size(), 4u);
    uint32_t back;
    std::memcpy(&back, data.data(), 4);
    EXPECT_EQ(back, word);
    EXPECT_EQ(plat::RegGetValue(Hive::LocalMachine, "A\\B", "w", &type, &data), plat::kRegNotFound);
    // An empty string value exists and is distinct from a missing one.
    ASSERT_EQ(plat::RegSetValue(Hive::CurrentUser, "A\\B", "", RegType::String, "", 0), 0);
    EXPECT_EQ(plat::RegGetValue(Hive::CurrentUser, "A\\B", "", &type, &data), 0);
    EXPECT_TRUE(data.empty());
}

struct CodeCase {
    const char* what;
    long (*call)();
    long expected;
};

// The Windows codes the store's callers test for: 2 for anything missing, 5
// for a key that still has subkeys.
TEST(PlatformRegistry, ResultCodes) {
    ASSERT_EQ(SetText(Hive::CurrentUser, "P\\Q\\R", "v", "1"), 0);
    ASSERT_EQ(SetText(Hive::CurrentUser, "P\\Q", "v", "1"), 0);
    const CodeCase cases[] = {
        {"value of a missing key", [] {
             std::vector<uint8_t> d;
             return plat::RegGetValue(Hive::CurrentUser, "P\\Nope", "v", nullptr, &d);
         }, plat::kRegNotFound},
        {"missing value of a key", [] {
             std::vector<uint8_t> d;
             return plat::RegGetValue(Hive::CurrentUser, "P\\Q", "nope", nullptr, &d);
         }, plat::kRegNotFound},
        {"enumerating a missing key", [] {
             std::vector<std::string> n;
             return plat::RegEnumValues(Hive::CurrentUser, "Nope", &n);
         }, plat::kRegNotFound},
        {"deleting a missing value", [] { return plat::RegDeleteValue(Hive::CurrentUser, "P\\Q", "nope"); },
         plat::kRegNotFound},
        {"deleting a missing key", [] { return plat::RegDeleteKey(Hive::CurrentUser, "P\\Nope"); },
         plat::kRegNotFound},
        {"deleting a key with subkeys", [] { return plat::RegDeleteKey(Hive::CurrentUser, "p\\q"); },
         plat::kRegAccessDenied},
        {"an intermediate key exists", [] { return plat::RegKeyExists(Hive::CurrentUser, "P"); }, plat::kRegOk},
        {"deleting the leaf", [] { return plat::RegDeleteKey(Hive::CurrentUser, "P\\Q\\R"); }, plat::kRegOk},
        {"the leaf is gone", [] { return plat::RegKeyExists(Hive::CurrentUser, "p\\q\\r"); }, plat::kRegNotFound},
        {"now the parent goes", [] { return plat::RegDeleteKey(Hive::CurrentUser, "P\\Q"); }, plat::kRegOk},
    };
    for (const CodeCase& c : cases) EXPECT_EQ(c.call(), c.expected) << c.what;
}

// Key paths are data: a hostile key never names a file, and the folder that
// holds the hives is private to the user.
TEST(PlatformRegistry, KeyPathsNeverBecomeFiles) {
    ASSERT_EQ(SetText(Hive::CurrentUser, "..\\..\\x/../../evil", "v", "1"), 0);
    ASSERT_EQ(SetText(Hive::LocalMachine, "/tmp/qvcon_evil_key", "v", "1"), 0);
    EXPECT_FALSE(std::filesystem::exists("/tmp/qvcon_evil_key"));
    for (const auto& entry : std::filesystem::directory_iterator(RegistryDir())) {
        std::string name = entry.path().filename();
        EXPECT_TRUE(name.rfind("user.db", 0) == 0 || name.rfind("machine.db", 0) == 0) << name;
    }
    struct stat st {};
    ASSERT_EQ(stat(RegistryDir().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Two processes share a hive: a child's writes are seen by the parent that
// had its own connection open before the fork, and the parent's later write
// is seen by the next process. Catches a connection reused across fork() and
// writes that stay in one process.
TEST(PlatformRegistry, TwoProcessesShareAHive) {
    long code;
    ASSERT_EQ(SetText(Hive::CurrentUser, "Shared", "parent", "before"), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        long c;
        bool ok = GetText(Hive::CurrentUser, "shared", "parent", &c) == "before";
        for (int i = 0; i < 50 && ok; ++i)
            ok = SetText(Hive::CurrentUser, "Shared\\Child", "n" + std::to_string(i), std::to_string(i)) == 0;
        _exit(ok ? 0 : 1);
    }
    // The parent writes at the same time; neither side may lose a write.
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(SetText(Hive::CurrentUser, "Shared\\Parent", "n" + std::to_string(i), "p"), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::vector<std::string> names;
    ASSERT_EQ(plat::RegEnumValues(Hive::CurrentUser, "Shared\\Child", &names), 0);
    EXPECT_EQ(names.size(), 50u);
    EXPECT_EQ(GetText(Hive::CurrentUser, "Shared\\Child", "n49", &code), "49");

    ASSERT_EQ(SetText(Hive::CurrentUser, "Shared", "parent", "after"), 0);
    child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        long c;
        _exit(GetText(Hive::CurrentUser, "Shared", "parent", &c) == "after" ? 0 : 1);
    }
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
