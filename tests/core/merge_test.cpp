#include <gtest/gtest.h>
#include "core/status_codes.h"
// An error beats a warning; a warning never hides an error.
struct MergeCase { ErrCode status, next, expected; };
constexpr MergeCase kMergeCases[] = {{133, -285, -285}, {-285, 114, -285}, {100, 114, 114}, {-285, -200, -200}, {114, 0, 114}};
TEST(MergeStatus, WorstCodeWins) { for (auto c : kMergeCases) EXPECT_EQ(MergeStatus(c.status, c.next), c.expected); }
