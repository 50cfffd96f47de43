// QvFile stand-in: cine handles and their items, folders, special folders
// and disk space.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "QvFile.h"
#include "QvSig.h"
#include "qvcon/imaging.h"

namespace {

std::string TestRoot() {
    const char* root = std::getenv("QVCON_TEST_ROOT");
    return root ? root : "/tmp";
}

template <typename T>
T* Item(QvCineHandle h, uint32_t item) {
    T* p = nullptr;
    EXPECT_EQ(QvGetCineInfo(h, item, &p), 0) << item;
    return p;
}

// A stored cine's handle: a copy of the given Setup and header, its numbers.
class CineHandles : public ::testing::Test {
protected:
    void SetUp() override {
        setup_.assign(10416, 0);
        for (size_t i = 0; i < setup_.size(); ++i) setup_[i] = static_cast<uint8_t>(i * 7);
        const int32_t header[10] = {40, 640, 480, 0x00100001, 0, 0, 0, 0, 0, 256};
        std::memcpy(header_, header, 40);
        ASSERT_EQ(QvfNewCineGetImageOld(&h_, reinterpret_cast<::Setup*>(setup_.data()), header_, 3, 7), 0);
    }
    void TearDown() override {
        if (h_) QvfDestroyCine(h_);
    }
    std::vector<uint8_t> setup_;
    uint8_t header_[40];
    QvCineHandle h_ = nullptr;
};

TEST_F(CineHandles, PointerItemsDesignateTheHandlesOwnData) {
    ASSERT_NE(h_, nullptr);
    EXPECT_EQ(0, std::memcmp(h_, "Cine", 4));
    const uint8_t* setup = Item<uint8_t>(h_, 1001);
    ASSERT_NE(setup, nullptr);
    EXPECT_NE(setup, setup_.data()) << "the handle must keep its own copy";
    EXPECT_EQ(0, std::memcmp(setup, setup_.data(), setup_.size()));
    EXPECT_EQ(0, std::memcmp(Item<uint8_t>(h_, 1002), header_, 40));
    EXPECT_EQ(*Item<uint32_t>(h_, 1004), 3u);
    EXPECT_EQ(*Item<int32_t>(h_, 1007), 7);
    EXPECT_EQ(*Item<uint32_t>(h_, 1016), 0u);
    EXPECT_EQ(*Item<uint32_t>(h_, 1020), 0u);
    UnpackCache* cache = Item<UnpackCache>(h_, 1018);
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->Ready, 0u);
    cache->FlawsFound = 1;   // the whole cache is the handle's to write
    uint32_t flashSize = 0;
    ASSERT_EQ(QvGetCineInfo(h_, 1712, &flashSize), 0);
    EXPECT_EQ(flashSize, 640u * 480u * 2u);
}

// Value items: processing options start at 0, image-processing codes read
// through to the Setup until set, texts are bounded; unknown items and bad
// handles leave the caller's value alone.
TEST_F(CineHandles, ValueItemsKeepWhatWasSet) {
    uint32_t v = 77;
    ASSERT_EQ(QvGetCineInfo(h_, 600, &v), 0);
    EXPECT_EQ(v, 0u);
    const uint32_t one = 1;
    ASSERT_EQ(QvSetCineInfo(h_, 600, &one), 0);
    ASSERT_EQ(QvGetCineInfo(h_, 600, &v), 0);
    EXPECT_EQ(v, 1u);

    uint32_t fromSetup = 0, expected;
    std::memcpy(&expected, setup_.data() + 6828, 4);
    ASSERT_EQ(QvGetCineInfo(h_, 228, &fromSetup), 0);
    EXPECT_EQ(fromSetup, expected);

    std::vector<uint8_t> curve(516, 0);
    ASSERT_EQ(QvGetCineInfo(h_, 227, curve.data()), 0);
    EXPECT_EQ(0, std::memcmp(curve.data(), setup_.data() + 6312, 4));
    EXPECT_EQ(0, std::memcmp(curve.data() + 260, setup_.data() + 6056, 256));

    const std::string longText(300, 'x');
    ASSERT_EQ(QvSetCineInfo(h_, 237, longText.c_str()), 0);
    char text[256];
    ASSERT_EQ(QvGetCineInfo(h_, 237, text), 0);
    EXPECT_EQ(std::strlen(text), 255u);

    uint32_t untouched = 5;
    EXPECT_EQ(QvGetCineInfo(h_, 4242, &untouched), 114);
    EXPECT_EQ(untouched, 5u);
    EXPECT_EQ(QvGetCineInfo(h_, 600, nullptr), -200);
    char notAHandle[64] = "Film";
    EXPECT_EQ(QvGetCineInfo(notAHandle, 600, &untouched), -2000);
    EXPECT_EQ(QvGetCineInfo(nullptr, 600, &untouched), -2000);
    EXPECT_EQ(QvDestroyCine(notAHandle), -2000);
    EXPECT_EQ(untouched, 5u);
}

// A live cine's header follows its Setup (size and memory depth); its Setup
// outlives QvDestroyCine (the camera record keeps using it).
TEST(LiveCine, HeaderFollowsSetupAndSetupOutlivesTheHandle) {
    QvCineHandle h = nullptr;
    ASSERT_GE(QvfNewCineLive(&h, 2, 0), 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(*Item<uint32_t>(h, 1016), 1u);
    EXPECT_EQ(*Item<int32_t>(h, 1007), -1);
    uint8_t* setup = Item<uint8_t>(h, 1001);
    const uint16_t w = 1280, ht = 800;
    const uint32_t depth = 12;
    std::memcpy(setup + 737, &w, 2);
    std::memcpy(setup + 739, &ht, 2);
    std::memcpy(setup + 896, &depth, 4);
    ASSERT_EQ(QvfUpdateCineRealBppChanged(h), 0);
    IH ih{};
    std::memcpy(&ih, Item<uint8_t>(h, 1002), 40);
    EXPECT_EQ(ih.biWidth, 1280);
    EXPECT_EQ(ih.biHeight, 800);
    EXPECT_EQ(ih.biBitCount, 16);
    EXPECT_EQ(ih.biClrImportant, 4096u);
    EXPECT_EQ(ih.biSizeImage, 1280u * 800u * 2u);

    // Refresh keeps the handle and its Setup, with the new camera number.
    QvCineHandle same = h;
    ASSERT_EQ(QvfNewCineLive(&same, 5, 1), 0);
    EXPECT_EQ(same, h);
    EXPECT_EQ(*Item<uint32_t>(h, 1004), 5u);
    EXPECT_EQ(Item<uint8_t>(h, 1001), setup);

    ASSERT_EQ(QvDestroyCine(h), 0);
    uint16_t still;
    std::memcpy(&still, setup + 737, 2);   // still readable: not released
    EXPECT_EQ(still, 1280);
    std::free(setup);   // the record's to release, as it does with its own
}

// The signal configuration is the Setup's signal fields at the start of
// the 1,072-byte record.
TEST_F(CineHandles, SignalConfigurationComesFromTheSetup) {
    std::vector<uint8_t> config(QvSigConfigSize, 0xEE);
    ASSERT_EQ(QvfGetSigConfigFromCH(h_, config.data()), 0);
    EXPECT_EQ(0, std::memcmp(config.data(), setup_.data() + 146, 555));
    EXPECT_EQ(config[555], 0);
    EXPECT_EQ(config.back(), 0);
    EXPECT_EQ(QvfGetSigConfigFromCH(nullptr, config.data()), -200);
}

TEST(QvFileFolders, MakeDirectoryBuildsTheWholePathPrivately) {
    const std::string base = TestRoot() + "/mk";
    const std::string deep = base + "/a/b/c/";
    EXPECT_EQ(QvfMakeDirectory(deep.c_str()), 1);
    struct stat st {};
    ASSERT_EQ(stat((base + "/a/b/c").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(QvfMakeDirectory(deep.c_str()), 1) << "an existing folder counts";
    std::ofstream(base + "/file") << "x";
    EXPECT_EQ(QvfMakeDirectory((base + "/file").c_str()), 0) << "a file is not a folder";
    EXPECT_EQ(QvfMakeDirectory((base + "/file/sub").c_str()), 0);
    EXPECT_EQ(QvfMakeDirectory(""), 0);
    EXPECT_EQ(QvfMakeDirectory(nullptr), 0);
}

// Both application-data folders are the user's data folder; other ids and
// folders too long for the buffer fail.
TEST(QvFileFolders, SpecialFoldersAreTheUsersDataFolder) {
    char buf[260];
    setenv("XDG_DATA_HOME", "/srv/user-data", 1);
    ASSERT_NE(QvfGetSpecialFolder(buf, 35), 0);
    EXPECT_STREQ(buf, "/srv/user-data");
    ASSERT_NE(QvfGetSpecialFolder(buf, 28), 0);
    EXPECT_STREQ(buf, "/srv/user-data");
    EXPECT_EQ(QvfGetSpecialFolder(buf, 5), 0);
    EXPECT_EQ(QvfGetSpecialFolder(nullptr, 35), 0);

    setenv("XDG_DATA_HOME", "relative/path", 1);   // not absolute: ignored
    setenv("HOME", "/home/tester", 1);
    ASSERT_NE(QvfGetSpecialFolder(buf, 35), 0);
    EXPECT_STREQ(buf, "/home/tester/.local/share");

    setenv("XDG_DATA_HOME", ("/" + std::string(300, 'd')).c_str(), 1);
    std::memset(buf, 'z', sizeof buf);
    EXPECT_EQ(QvfGetSpecialFolder(buf, 35), 0);
    EXPECT_EQ(buf[0], 'z');
}

TEST(QvFileFolders, PathSpaceOfAnExistingFolder) {
    uint32_t capacity = 0, freeMB = 0, cluster = 0;
    ASSERT_NE(QvfGetPathSpace(TestRoot().c_str(), nullptr, nullptr, &capacity, &freeMB, &cluster), 0);
    EXPECT_GE(capacity, freeMB);
    EXPECT_GT(cluster, 0u);
    EXPECT_EQ(QvfGetPathSpace("/no/such/folder/here", nullptr, nullptr, &capacity, &freeMB, &cluster), 0);
    uint32_t major, minor;
    char letter;
    EXPECT_NE(QvfGetDirectXVersionViaDxDiag(&major, &minor, &letter), 0);
}

}  // namespace
