// Status codes: each value under one name, and a text for every code the
// library returns, so that a client never sees "Unknown error code" for a
// code of ours.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "core/status_codes.h"
#include "core/status_messages.h"
#include "qvcon/frame.h"

namespace {

// Codes the library returns although the status table gives them no text;
// QvGetErrorMessage answers 101 for them, as for any unknown code: 101 is
// that answer itself, 180 the missing streamer library that start-up logs
// (182 its missing outside capture library),
// -306 a full image request ring, -5017 to -5019 an outside program that did
// not start, did not end in time or could not be waited for, 138 a setup file
// that cannot be used and 139 a setup applied with a warning, -2034 a file
// the camera refused to remove.
const std::set<ErrCode> kWithoutText = {101, 138, 139, 180, 182, -306, -2034, -5017, -5018, -5019};

TEST(StatusCodes, EachValueHasOneName) {
    std::map<ErrCode, std::string> seen;
    for (const qv::StatusCodeName& c : qv::kStatusCodeNames) {
        auto [at, fresh] = seen.emplace(c.value, c.name);
        EXPECT_TRUE(fresh) << c.value << " is named both " << at->second << " and " << c.name;
    }
}

TEST(StatusCodes, EveryCodeHasAText) {
    for (const qv::StatusCodeName& c : qv::kStatusCodeNames) {
        char text[256] = {};
        const ErrCode rc = QvGetErrorMessage(c.value, text);
        if (kWithoutText.count(c.value)) {
            EXPECT_EQ(rc, qv::kUnknownErrorCode) << c.name << " gained a text: drop it from kWithoutText";
            continue;
        }
        EXPECT_EQ(rc, qv::kOk) << c.name << " (" << c.value << ") has no status text";
        EXPECT_EQ(std::string(text).find("Unknown error code"), std::string::npos) << c.name;
    }
}

}  // namespace
