// Camera variables and commands by name: the exact requests, the double's
// two forms, the refusal of a command that would carry a second one, and
// the 100 of cameras without variables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "selectors_fixture.h"

namespace {

using seltest::Requests;

class RawVars : public seltest::SelectorTest {
protected:
    void SetUp() override {
        SelectorTest::SetUp();
        CameraRecord& r = Network(16001);
        Shape(r, 16001, 700, "");
        cam_->ClearRequests();
    }
};

// Reads and writes by name go out as "get NAME" and "set NAME:VALUE".
TEST_F(RawVars, ReadAndWriteByName) {
    cam_->SetVar("x.text", "\"hello\"");
    cam_->SetVar("x.int", "-12");
    cam_->SetVar("x.dbl", "2.25");
    char text[QV_SEL_TEXT_SIZE] = "";
    int32_t i = 0;
    double d = 0;
    EXPECT_EQ(QvGetS(kCn, "x.text", text), 0);
    EXPECT_STREQ(text, "hello");
    EXPECT_EQ(QvGetI(kCn, "x.int", &i), 0);
    EXPECT_EQ(i, -12);
    EXPECT_EQ(QvGetD(kCn, "x.dbl", &d), 0);
    EXPECT_DOUBLE_EQ(d, 2.25);
    int32_t seven = 7;
    EXPECT_EQ(QvSetI(kCn, "x.int", &seven), 0);
    EXPECT_EQ(QvSetS(kCn, "x.text", "a b"), 0);
    EXPECT_EQ(cam_->Requests(), (Requests{"get x.text", "get x.int", "get x.dbl", "set x.int:7", "set x.text:\"a b\""}));
    EXPECT_EQ(QvGetI(kCn, "x.missing", &i), -321);
    EXPECT_EQ(i, -12);   // a failed read leaves the value
}

// QvSetD: a whole number goes as an integer, anything else with ten
// decimals; values beyond an integer's range keep the decimal form.
TEST_F(RawVars, DoubleForms) {
    struct Case {
        double v;
        const char* request;
    };
    const Case cases[] = {{2.0, "set x.d:2"},
                          {-3.0, "set x.d:-3"},
                          {2.5, "set x.d:2.5000000000"},
                          {1e-11, "set x.d:0.0000000000"},
                          {4294967296.0, "set x.d:4294967296.0000000000"}};
    for (const Case& c : cases) {
        cam_->ClearRequests();
        double v = c.v;
        EXPECT_EQ(QvSetD(kCn, "x.d", &v), 0);
        EXPECT_EQ(cam_->Requests(), (Requests{c.request})) << c.v;
    }
}

// One command goes out with the line end the library adds; a command
// holding CR or LF is refused before anything is sent.
TEST_F(RawVars, SendCommand) {
    char response[64] = "";
    EXPECT_EQ(QvSendC(kCn, "focus", response, sizeof response), 0);
    EXPECT_EQ(std::string(response).rfind("Ok! {state:", 0), 0u) << response;
    char small[8] = "";
    EXPECT_EQ(QvSendC(kCn, "focus", small, sizeof small), 0);
    EXPECT_EQ(std::strlen(small), sizeof small - 1);   // cut to the caller's size
    EXPECT_EQ(QvSendC(kCn, "get x\r\nset y:1", response, sizeof response), 114);
    EXPECT_EQ(QvSendC(kCn, "focus\n", response, sizeof response), 114);
    EXPECT_EQ(cam_->Requests(), (Requests{"focus", "focus"}));
}

// Null names and values give -200, camera numbers are checked first, and
// simulated or FireWire cameras answer 100 with the value untouched.
TEST_F(RawVars, ChecksAndOtherKinds) {
    int32_t v = 5;
    double d = 1;
    char text[QV_SEL_TEXT_SIZE] = "keep";
    EXPECT_EQ(QvGetI(kCn, nullptr, &v), -200);
    EXPECT_EQ(QvGetI(kCn, "x", nullptr), -200);
    EXPECT_EQ(QvSendC(kCn, nullptr, text, sizeof text), -200);
    EXPECT_EQ(QvGetI(63, "x", &v), -292);
    EXPECT_EQ(QvSetD(70, "x", &d), -292);
    for (uint32_t kind : {kKindSimulated, kKindFireWire}) {
        CP[kCn].CameraKind = kind;
        EXPECT_EQ(QvGetI(kCn, "x", &v), 100);
        EXPECT_EQ(v, 5);
        EXPECT_EQ(QvGetS(kCn, "x", text), 100);
        EXPECT_STREQ(text, "keep");
        EXPECT_EQ(QvSetD(kCn, "x", &d), 100);
        EXPECT_EQ(QvSendC(kCn, "focus", text, sizeof text), 100);
    }
    CP[kCn].CameraKind = kKindEthernet;
    EXPECT_TRUE(cam_->Requests().empty());
}

}  // namespace
