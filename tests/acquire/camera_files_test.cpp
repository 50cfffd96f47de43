// Files of a camera's file-system storage: the list parser on a table of
// replies, hostile ones among them; chunked reads on the data socket with
// the offsets and bytes checked; refused and hostile chunk sizes and names;
// a cut transfer; an offline camera; and removal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acquire/camera_files.h"
#include "acquire/nvm_fixture.h"
#include "qvcon/acquire.h"

namespace {

using nvmtest::kFileModel;
using Lines = std::vector<std::string>;

constexpr uint32_t kCn = 1;
constexpr uint32_t kJan1 = 1767225600;   // 2026-01-01 00:00:00 UTC

std::string Entry(const std::string& name, const std::string& size, const std::string& date) {
    return "{\"" + name + "\", " + size + ", \"" + date + "\"}";
}

struct ListCase {
    const char* what;
    std::string text;
    ErrCode status;
    Lines names;                   // in the order the parser left them
    std::vector<uint32_t> times;   // empty: not checked
};

std::vector<ListCase> ListCases() {
    const std::string a = Entry("a.cine", "10", "2026-01-01 00:00:00");
    const std::string b = Entry("b.cine", "20", "2026-01-01 00:01:00");
    const std::string longest(kCameraFileNameMax, 'n');
    return {
        {"one file", a + "\r\n", 0, {"a.cine"}, {kJan1}},
        {"without the leading brace", a.substr(1), qv::kDiskDirectoryRead, {"a.cine"}, {kJan1}},
        {"two files sorted by time", b + ",\r\n" + a + "\r\n", 0, {"a.cine", "b.cine"}, {kJan1, kJan1 + 60}},
        {"no files", "{}\r\n", 0, {}, {}},
        {"empty reply", "", qv::kDiskDirectoryRead, {}, {}},
        {"the longest name", Entry(longest, "1", "2026-01-01 00:00:00"), 0, {longest}, {}},
        {"a name too long, the file before kept",
         a + ",\r\n" + Entry(longest + "x", "1", "2026-01-01 00:00:00"),
         qv::kDiskDirectoryRead,
         {"a.cine"},
         {}},
        {"no comma after the size", "{\"a\", 10 \"2026-01-01 00:00:00\"}", qv::kDiskDirectoryRead, {}, {}},
        {"commas too close for a name", "{,, 1, \"2026-01-01 00:00:00\"}", qv::kDiskDirectoryRead, {}, {}},
        {"no room for a date", "{\"a\", 1,}", qv::kDiskDirectoryRead, {}, {}},
        {"cut after a size", a + ",\r\n{\"b\", 5", qv::kDiskDirectoryRead, {"a.cine"}, {}},
        {"an unreadable date is time 0", Entry("z", "1", "yesterday"), 0, {"z"}, {0}},
    };
}

// Catches a parser that reads past the reply, keeps a name longer than its
// slot, loses the files before a break, or does not sort.
TEST(CameraFileList, RepliesFromATable) {
    std::vector<CameraFileEntry> entries(kCameraFileListMax);
    for (const ListCase& c : ListCases()) {
        SCOPED_TRACE(c.what);
        uint32_t count = 99;
        EXPECT_EQ(ParseFileList(c.text, entries.data(), &count), c.status);
        Lines names;
        for (uint32_t i = 0; i < count; ++i) names.push_back(entries[i].name);
        EXPECT_EQ(names, c.names);
        for (size_t i = 0; i < c.times.size() && i < count; ++i) EXPECT_EQ(entries[i].time, c.times[i]);
    }
}

TEST(CameraFileList, AtMostAThousandFilesAndSizesSaturate) {
    std::string many;
    for (int i = 0; i < 1005; ++i)
        many += (i ? ",\r\n" : "") +
                Entry("f" + std::to_string(i), i == 0 ? "99999999999999999999999" : "7", "2026-01-01 00:00:00");
    std::vector<CameraFileEntry> entries(kCameraFileListMax);
    uint32_t count = 0;
    EXPECT_EQ(ParseFileList(many, entries.data(), &count), 0);
    EXPECT_EQ(count, kCameraFileListMax);
    bool saturated = false;
    for (uint32_t i = 0; i < count; ++i) saturated = saturated || entries[i].size == uint64_t{INT64_MAX};
    EXPECT_TRUE(saturated);
}

TEST(CameraFileNames, OnlyNamesThatCannotEndTheRequest) {
    EXPECT_TRUE(CameraFileNameSendable("QvEmu_0001.cine"));
    EXPECT_TRUE(CameraFileNameSendable(std::string(kCameraFileNameMax, 'a')));
    for (const std::string& bad : {std::string(kCameraFileNameMax + 1, 'a'), std::string("a\"b"), std::string("a\\"),
                                   std::string("a}b"), std::string("a\r\nfrm"), std::string("a\tb")})
        EXPECT_FALSE(CameraFileNameSendable(bad)) << bad;
}

// ---- on the emulated camera -----------------------------------------------

class CameraFiles : public nvmtest::NvmTest {
protected:
    // Two files on the camera: cine 1's images -9..0 and -19..-10, each file
    // a 4,096-byte header and 1 KiB an image (14,336 bytes).
    qvcam::Camera& WithTwoFiles() {
        qvcam::Camera& cam = Camera(kCn, kFileModel);
        for (const char* range : {"-9 0", "-19 -10"}) {
            int first = 0, last = 0;
            std::sscanf(range, "%d %d", &first, &last);
            cam.SetVar("auto.firstframe", std::to_string(first));
            cam.SetVar("auto.lastframe", std::to_string(last));
            EXPECT_EQ(QvNVMSave(kCn, 1, 0), 0);
        }
        cam.ClearRequests();
        return cam;
    }
    static Lines Reads(const qvcam::Camera& cam) {
        Lines out;
        for (const std::string& l : cam.Requests())
            if (l.rfind("cfread", 0) == 0) out.push_back(l);
        return out;
    }
    static uint8_t FileByte(uint64_t o) { return static_cast<uint8_t>(o * 7 + (o >> 8)); }
};

TEST_F(CameraFiles, ListWithRoomZeroStillCountsTheFiles) {
    WithTwoFiles();
    uint32_t count = 0, times[2] = {7, 7};
    uint64_t size = 0;
    char name[kCameraFileNameRoom] = "x";
    EXPECT_EQ(QvfReadCFFileList(kCn, &count, times, 1, &size, name), 0);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(times[0], 7u);   // no room: no times
    EXPECT_STREQ(name, "QvEmu_0002.cine");
    EXPECT_EQ(size, 4096u + 10 * 1024u);

    count = 2;
    EXPECT_EQ(QvfReadCFFileList(kCn, &count, times, 5, &size, name), 0);
    EXPECT_EQ((std::vector<uint32_t>{times[0], times[1]}), (std::vector<uint32_t>{kJan1, kJan1 + 60}));
    EXPECT_STREQ(name, "");   // no file 5: cleared
    EXPECT_EQ(QvfReadCFFileList(kCn, nullptr, times, 0, nullptr, nullptr), 0);
}

// 10,000 bytes in chunks of at most 4,096: three reads, each from where the
// last one ended, asking for what is left; the bytes are the file's.
TEST_F(CameraFiles, ChunkedReadAdvancesByEachChunk) {
    qvcam::Camera& cam = WithTwoFiles();
    cam.SetVar("emu.cf.chunk", "4096");
    std::vector<uint8_t> out(10000 + 16, 0xEE);
    EXPECT_EQ(QvfReadCFFile(kCn, "QvEmu_0001.cine", out.data(), 100, 10000), 0);
    EXPECT_EQ(Reads(cam), (Lines{"cfread {filename: \"QvEmu_0001.cine\", offset:100, count:10000}",
                                 "cfread {filename: \"QvEmu_0001.cine\", offset:4196, count:5904}",
                                 "cfread {filename: \"QvEmu_0001.cine\", offset:8292, count:1808}"}));
    size_t wrong = 0;
    for (size_t i = 0; i < 10000; ++i) wrong += out[i] != FileByte(100 + i);
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(out[10000], 0xEE);   // nothing past the count

    cam.ClearRequests();
    uint8_t trig[8 + 1] = {};
    trig[8] = 0xEE;
    EXPECT_EQ(QvfReadTriggerTime(kCn, "QvEmu_0002.cine", trig), 0);
    EXPECT_EQ(Reads(cam), Lines{"cfread {filename: \"QvEmu_0002.cine\", offset:36, count:8}"});
    for (int i = 0; i < 8; ++i) EXPECT_EQ(trig[i], FileByte(36 + i));
    EXPECT_EQ(trig[8], 0xEE);
    uint8_t sr[16];
    EXPECT_EQ(QvfReadCFSR(kCn, "QvEmu_0002.cine", sr), 0);
    EXPECT_EQ(sr[15], FileByte(876 + 15));
}

// Each reply the library must not trust: the read stops with -2033 and
// writes nothing, and the next read still works.
TEST_F(CameraFiles, HostileChunkRepliesAreRefused) {
    qvcam::Camera& cam = WithTwoFiles();
    const char* replies[] = {"Ok! {count : -5}\r\n", "Ok! {count : 0}\r\n", "Ok! {count : 101}\r\n", "Ok!\r\n",
                             "Ok! {count : x}\r\n",  "ERR: no file\r\n",    "Done : 10\r\n"};
    for (const char* reply : replies) {
        SCOPED_TRACE(reply);
        cam.SetRawReply("cfread", reply);
        std::vector<uint8_t> out(100 + 16, 0xEE);
        EXPECT_EQ(QvfReadCFFile(kCn, "QvEmu_0001.cine", out.data(), 0, 100), qv::kDiskDataRead);
        EXPECT_EQ(out, std::vector<uint8_t>(116, 0xEE));
        cam.ClearRawReplies();
        EXPECT_EQ(QvfReadCFFile(kCn, "QvEmu_0001.cine", out.data(), 0, 100), 0);
        EXPECT_EQ(out[99], FileByte(99));
    }
}

TEST_F(CameraFiles, HostileNamesAndCountsAreNeverSent) {
    qvcam::Camera& cam = WithTwoFiles();
    uint8_t out[16];
    const std::string tooLong(kCameraFileNameMax + 1, 'a');
    for (const char* name : {"a\"}\r\ncfrm {filename: \"QvEmu_0001.cine", "a\\", tooLong.c_str()}) {
        EXPECT_EQ(QvfReadCFFile(kCn, name, out, 0, 16), qv::kImproperArg);
        EXPECT_EQ(QvRemoveCameraFile(kCn, name), qv::kImproperArg);
    }
    EXPECT_EQ(QvfReadCFFile(kCn, "QvEmu_0001.cine", out, 0, -1), qv::kImproperArg);
    EXPECT_EQ(QvfReadCFFile(kCn, nullptr, out, 0, 16), qv::kNullPointer);
    EXPECT_EQ(cam.Requests(), Lines{});

    // A name the camera lists that could end the command is not sent back.
    cam.SetRawReply("cfls", "{\"x\\\"}\", 10, \"2026-01-01 00:00:00\"}\r\n");
    EXPECT_EQ(QvNVMEraseCine(kCn, 1001), qv::kCameraFileNotRemoved);
    for (const std::string& l : cam.Requests()) EXPECT_NE(l.rfind("cfrm", 0), 0u) << l;
}

// A transfer that breaks off leaves bytes in flight: the camera is marked
// lost and both its sockets closed; an offline camera is refused at once.
TEST_F(CameraFiles, CutTransferLosesTheCameraAndOfflineIsRefused) {
    qvcam::Camera& cam = WithTwoFiles();
    cam.SetImageFault(qvcam::ImageFault::Cut);
    std::vector<uint8_t> out(8000);
    EXPECT_EQ(QvfReadCFFile(kCn, "QvEmu_0001.cine", out.data(), 0, 8000), qv::kImageTransferTimeout);
    EXPECT_NE(CP[kCn].Offline, 0u);
    EXPECT_FALSE(SocketIsSet(CP[kCn].ComSock));
    EXPECT_FALSE(SocketIsSet(CP[kCn].DataSock));
    cam.ClearFaults();
    cam.ClearRequests();
    EXPECT_EQ(QvfReadCFFile(kCn, "QvEmu_0001.cine", out.data(), 0, 10), qv::kImageTransferTimeout);
    EXPECT_EQ(cam.Requests(), Lines{});
}

TEST_F(CameraFiles, RemovalAndCamerasWithoutFiles) {
    qvcam::Camera& cam = WithTwoFiles();
    cam.SetErrorReply("cfrm", "ERR: file busy");
    EXPECT_EQ(QvRemoveCameraFile(kCn, "QvEmu_0001.cine"), qv::kCameraFileNotRemoved);
    cam.ClearErrorReplies();
    EXPECT_EQ(QvRemoveCameraFile(kCn, "QvEmu_0001.cine"), 0);
    uint32_t count = 0;
    EXPECT_EQ(QvfReadCFFileList(kCn, &count, nullptr, 0, nullptr, nullptr), 0);
    EXPECT_EQ(count, 1u);

    Camera(2, nvmtest::kMagazineModel, 3);
    uint8_t out[4];
    EXPECT_EQ(QvfReadCFFile(2, "a", out, 0, 4), qv::kFileFormatNotSupported);
    EXPECT_EQ(QvfReadCFFileList(2, &count, nullptr, 0, nullptr, nullptr), qv::kFileFormatNotSupported);
    EXPECT_EQ(QvRemoveCameraFile(2, "a"), qv::kFileFormatNotSupported);
    EXPECT_EQ(QvfReadCFFile(kMaxCameras, "a", out, 0, 4), qv::kFileFormatNotSupported);
}

}   // namespace
