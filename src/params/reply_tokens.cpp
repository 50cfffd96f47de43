/*
 * Cuts a text into tokens and turns tokens into numbers. The reading methods of ReplyTokens share
 * the position pos_ and move it past what they took, so the order of calls decides what a caller
 * gets. Take does the cutting for the token methods, while QuotedText looks for the quotes itself.
 * PeekInGroup and AtEnd run Take on a copy of the position and so change nothing. The Scan
 * functions do not touch the reader: the two integer ones share ScanMagnitude, and ScanDouble goes
 * through plat::ParseDouble.
 */
#include "params/reply_tokens.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/format.h"

namespace {

constexpr std::string_view kSeparators = " ,:{}\t\r\n\\";
constexpr std::string_view kGroupSeparators = " ,:\t\r\n\\";

bool IsSeparator(std::string_view set, char c) { return set.find(c) != std::string_view::npos; }

// Sign and magnitude of the digits a token starts with, the magnitude
// saturated at 2^32; false without a digit.
bool ScanMagnitude(std::string_view token, bool* negative, uint64_t* magnitude) {
    size_t i = 0;
    *negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) *negative = token[i++] == '-';
    if (i >= token.size() || token[i] < '0' || token[i] > '9') return false;
    uint64_t m = 0;
    // Capping at 2^32 after each digit keeps m * 10 + 9 far below the 64-bit limit however many
    // digits follow, and 2^32 still lies beyond both 32-bit types, so the callers' clamps notice
    // the overflow.
    for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i)
        m = std::min<uint64_t>(m * 10 + static_cast<uint64_t>(token[i] - '0'), uint64_t{1} << 32);
    *magnitude = m;
    return true;
}

}  // namespace

std::string_view ReplyTokens::Take(std::string_view separators, size_t* from) const {
    size_t i = *from;
    while (i < text_.size() && IsSeparator(separators, text_[i])) ++i;
    size_t j = i;
    while (j < text_.size() && !IsSeparator(separators, text_[j])) ++j;
    *from = j;
    // When only separators remain, i and j both equal the size, and substr at the size is a valid
    // empty view.
    return text_.substr(i, j - i);
}

std::string_view ReplyTokens::Next() { return Take(kSeparators, &pos_); }
std::string_view ReplyTokens::NextInGroup() { return Take(kGroupSeparators, &pos_); }

std::string_view ReplyTokens::PeekInGroup() const {
    size_t at = pos_;
    return Take(kGroupSeparators, &at);
}

std::string_view ReplyTokens::ValueInGroup() {
    const std::string_view next = PeekInGroup();
    if (next == "{" || next == "}") return {};
    return NextInGroup();
}

std::string_view ReplyTokens::QuotedText() {
    const size_t open = text_.find('"', pos_);
    if (open == std::string_view::npos) {
        pos_ = text_.size();
        return {};
    }
    // "" is an empty text.
    if (open + 1 < text_.size() && text_[open + 1] == '"') {
        pos_ = open + 2;
        return {};
    }
    const size_t close = text_.find('"', open + 1);
    // Without a closing quote the text runs to the end of the reply.
    const size_t end = close == std::string_view::npos ? text_.size() : close;
    pos_ = close == std::string_view::npos ? text_.size() : close + 1;
    return text_.substr(open + 1, end - open - 1);
}

bool ReplyTokens::AtEnd() const {
    size_t at = pos_;
    return Take(kGroupSeparators, &at).empty() && at >= text_.size();
}

bool ScanInt(std::string_view token, int32_t* value) {
    bool negative = false;
    uint64_t m = 0;
    if (!ScanMagnitude(token, &negative, &m)) return false;
    const int64_t v = negative ? -static_cast<int64_t>(m) : static_cast<int64_t>(m);
    *value = static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    return true;
}

bool ScanUint(std::string_view token, uint32_t* value) {
    bool negative = false;
    uint64_t m = 0;
    if (!ScanMagnitude(token, &negative, &m)) return false;
    // For "-5" the magnitude is 5 and the stored value 0u - 5 = 4294967291.
    const uint32_t magnitude = static_cast<uint32_t>(std::min<uint64_t>(m, std::numeric_limits<uint32_t>::max()));
    *value = negative ? 0u - magnitude : magnitude;
    return true;
}

bool ScanDouble(std::string_view token, double* value) {
    char text[128];
    // At most 127 characters fit ahead of the terminator; a longer token is parsed from that
    // prefix.
    const size_t n = std::min(token.size(), sizeof text - 1);
    if (n) std::memcpy(text, token.data(), n);   // an empty token may carry no data pointer
    text[n] = 0;
    const char* end = text;
    const double v = plat::ParseDouble(text, &end);
    if (end == text || !std::isfinite(v)) return false;
    *value = v;
    return true;
}
