// Status texts: the table, the composed texts and the 256-byte promise.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/status_codes.h"
#include "core/status_messages.h"
#include "core/camera_record.h"

namespace {

struct TextCase {
    ErrCode code;
    const char* text;
    ErrCode result;
};

// A wrong row, a lost row at either end of the table or a code that slipped
// into the composed family shows up here.
constexpr TextCase kTextCases[] = {
    {-292, "The camera number cannot be above the camera count", 0},
    {-306, "Unknown error code: -306", 101},   // the library returns it but it has no text
    {-5002, "Unexpected internal error -5002", 0},
    {-5000, "Unexpected internal error -5000", 0},
    {-5012, "Unexpected internal error -5012", 0},
    {-5008, "Unknown error code: -5008", 101},   // the one hole in the family
    {-5013, "Unknown error code: -5013", 101},
    {138, "Unknown error code: 138", 101},
    {0, "No error", 0},
    {-200284,
     "There are not STROBE pulses from camera to PFI0 input of DAQ module.\nCheck the wire connections from STROBE to "
     "PFI0 and from READY to PFI1",
     0},
    {2011, "The expected file format did not match the actual file format", 0},
    {-299, "Error starting Tovrek recorder process.\n\n(You can disable Tovrek option from Camera Options -> Range Data.)",
     0},
    {-320, "Storvex is busy.", 0},
    {122, "Quorvan Firewire driver was not installed - the Firewire cameras will not be visible", 0},
};

TEST(StatusMessages, TextsAndResultsByCode) {
    for (const TextCase& c : kTextCases) {
        char text[256] = {};
        EXPECT_EQ(QvGetErrorMessage(c.code, text), c.result) << c.code;
        EXPECT_STREQ(text, c.text) << c.code;
    }
}

// The client's buffer holds 256 bytes and no size is passed: no code, not
// even the camera's own text after -260, may write past it.
TEST(StatusMessages, NeverWritesPastTheClientBuffer) {
    std::memset(LastCamErrText, 'x', sizeof LastCamErrText);   // unterminated, as a bad reply could leave it
    auto check = [](ErrCode code) {
        unsigned char buffer[320];
        std::memset(buffer, 0xAB, sizeof buffer);
        QvGetErrorMessage(code, reinterpret_cast<char*>(buffer));
        EXPECT_LT(strnlen(reinterpret_cast<char*>(buffer), 256), 256u) << code;
        for (size_t i = 256; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], 0xAB) << "code " << code << " byte " << i;
    };
    for (ErrCode code = -10000; code <= 3000; ++code) check(code);
    for (ErrCode code : {-200284, -200281, INT32_MIN, INT32_MAX}) check(code);
}

// The camera's text follows the fixed prefix and is cut where the whole
// message reaches 255 characters.
TEST(StatusMessages, CameraTextIsCutToFit) {
    std::memset(LastCamErrText, 0, sizeof LastCamErrText);
    std::strcpy(LastCamErrText, "ERR: exposure too long");
    char text[256];
    EXPECT_EQ(QvGetErrorMessage(-260, text), 0);
    EXPECT_STREQ(text, "Error message from camera: ERR: exposure too long");

    std::memset(LastCamErrText, 'y', sizeof LastCamErrText - 1);
    LastCamErrText[sizeof LastCamErrText - 1] = '\0';
    EXPECT_EQ(QvGetErrorMessage(-260, text), 0);
    EXPECT_EQ(std::strlen(text), 255u);
    EXPECT_EQ(std::string(text).rfind("Error message from camera: y", 0), 0u);
    EXPECT_EQ(std::strlen(LastCamErrText), 255u - std::strlen("Error message from camera: "));
}

// The longest fixed text has 153 characters; a transcription that lost or
// joined lines changes that.
TEST(StatusMessages, LongestFixedTextLength) {
    size_t longest = 0;
    for (ErrCode code = -200300; code <= 3000; ++code)
        if (const char* t = FixedErrorText(code)) longest = std::max(longest, std::strlen(t));
    EXPECT_EQ(longest, 153u);
}

TEST(StatusMessages, NullBufferIsRefused) { EXPECT_EQ(QvGetErrorMessage(-292, nullptr), -200); }

// The camera's own error reply is handed out once, then the record forgets it.
TEST(StatusMessages, CameraErrorTextIsReadOnce) {
    std::strcpy(CP[0].CamErrText, "ERR: unknown token");
    char text[256] = "junk";
    EXPECT_EQ(QvGetCameraErrMsg(0, text), 0);
    EXPECT_STREQ(text, "ERR: unknown token");
    EXPECT_EQ(QvGetCameraErrMsg(0, text), 0);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(QvGetCameraErrMsg(kMaxCameras, text), -292);
    EXPECT_EQ(QvGetCameraErrMsg(0, nullptr), -200);
}

}  // namespace
