// The log through the library's own front door: registration opens it from
// the registry mask, exported calls write their lines, unregistration ends it.
#include <regex>

#include "diag/log_fixture.h"
#include "qvcon/frame.h"
#include "core/registry_values.h"

namespace {

// With "qvcon" = 0x80000001 a registration writes QvCon.log in the
// repository: the registration line and a failing call's status line carry
// the time and thread prefixes, and nothing is written after unregistration.
TEST_F(LogFixture, RegistrationWritesThePrefixedLog) {
    DebSetRegistryVal("qvcon", 0x80000001u);
    QvEnableMessages(kMsgSimulatedOnly | kMsgNoIpEnum | kMsgNoPrevLogDialog);
    ErrCode reg = QvRegisterClientEx(nullptr, repo_.c_str(), 0, 800);
    EXPECT_GE(reg, 0);
    char text[256];
    EXPECT_EQ(QvGetCameraErrMsg(99, text), -292);
    QvUnregisterClient(nullptr);
    Debprintf("\nafter unregistration");
    QvEnableMessages(0);

    std::string log = ReadLog();
    const std::string prefix = "[0-9]+(,[0-9]{3}){0,2}:[0-9]{3} ";
    EXPECT_TRUE(std::regex_search(log, std::regex("\n\n" + prefix + "QvRegisterClientEx\\(0x[0-9A-F]{16}, 0x[0-9A-F]{16}\"" +
                                                  repo_ + "\", 0x[0-9A-F]{16}, 800\\)")))
        << log;
    EXPECT_TRUE(std::regex_search(log, std::regex("\n" + prefix + "ErrCode= -292 from QvGetCameraErrMsg")));
    EXPECT_TRUE(std::regex_search(log, std::regex("\n" + prefix + "QvUnregisterClient return, logging will stop.")));
    EXPECT_EQ(log.find("after unregistration"), std::string::npos);
}

}  // namespace
