// The reader of nested camera replies. A camera answers the "get" of a group
// with a text of keys and values, groups in braces, for example
// "c1 : { res : 1280 x 800, cam : { syncimg : 0 } }". Cut at the separators
// " ,:{}\t\r\n\\" keys and values alternate and the braces vanish. Inside a
// group whose extent matters the braces stay: the camera puts a blank on each
// side of every brace, so a token that is exactly "{" opens a level and one
// that is exactly "}" closes it. A key the parser does not know is skipped
// one token at a time, so an unknown key and its value cost two tokens.
//
// The reader works on a view of the reply and never reads past it; a reply
// cut short or with unbalanced braces simply ends.
#pragma once

#include <cstdint>
#include <string_view>

class ReplyTokens {
public:
    // The reply ends at its first NUL, if any.
    explicit ReplyTokens(std::string_view text) : text_(text.substr(0, text.find('\0'))) {}

    // The next token, braces counting as separators; empty at the end.
    std::string_view Next();
    // The next token with the braces kept as tokens of their own.
    std::string_view NextInGroup();
    // A value inside a group: the next token, or empty (nothing taken) when
    // the next one is a brace, so that a missing value never swallows the
    // end of its group.
    std::string_view ValueInGroup();
    // The next double-quoted text: empty for "" or when no quote follows.
    // The reader continues after the closing quote.
    std::string_view QuotedText();
    bool AtEnd() const;

    // One group: when the next token is "{", every token inside it (at any
    // depth) that is not a brace is handed to member, which may take its
    // values with ValueInGroup or QuotedText; the group ends where its depth
    // returns to 0, or at the end of the reply. False, with nothing taken,
    // when no group follows.
    template <typename Member>
    bool ForEachInGroup(Member&& member) {
        if (PeekInGroup() != "{") return false;
        NextInGroup();
        for (uint64_t depth = 1; depth > 0 && !AtEnd();) {
            const std::string_view token = NextInGroup();
            if (token == "{")
                ++depth;
            else if (token == "}")
                --depth;
            else if (!token.empty())
                member(token);
        }
        return true;
    }

private:
    std::string_view PeekInGroup() const;
    std::string_view Take(std::string_view separators, size_t* from) const;

    std::string_view text_;
    size_t pos_ = 0;
};

// Numbers of tokens as the camera's values are read ("%d", "%u", "%lf"):
// false, the output left alone, when the token does not start with a
// number. Integers beyond the type saturate ("%u" of a negative number
// wraps, as the C reader does); a value that is not finite is no number.
bool ScanInt(std::string_view token, int32_t* value);
bool ScanUint(std::string_view token, uint32_t* value);
bool ScanDouble(std::string_view token, double* value);
