// Small helpers for the camera's text protocol.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvcam::detail {

inline constexpr std::string_view kCrLf = "\r\n";

// "name : value" CR LF, the reply to a read of one variable.
std::string VarReply(std::string_view name, std::string_view valueText);

// Splits at any of " ,:{}\t\r\n\\", the separators the library's reply
// parser uses; the camera reads nested requests the same way.
std::vector<std::string> Tokens(std::string_view text);

// The value after "key" in a token list ("port" in "{port: 7000}"), or none.
std::optional<std::string> TokenAfter(const std::vector<std::string>& tokens, std::string_view key);
std::optional<long long> IntAfter(const std::vector<std::string>& tokens, std::string_view key);

bool StartsWith(std::string_view text, std::string_view prefix);
std::string_view Trim(std::string_view text);

}  // namespace qvcam::detail

namespace qvcam::detail {

// Flattens a nested request text such as "{defc:{res:640 x 480,rate:100.0}}"
// into dotted names and value texts ("defc.res" "640 x 480", ...). Quoted
// values keep their quotes. False when the braces do not balance.
bool FlattenNested(std::string_view text, std::vector<std::pair<std::string, std::string>>* out);

// Renders variables keyed by dotted names as a nested group, a blank on
// each side of every brace: "{ a : 1, b : { c : 2 } }".
std::string NestGroup(const std::map<std::string, std::string>& vars);

// Standard base64 (RFC 4648) in the camera's block framing:
// "begin-base64\" CR LF, lines of 60 characters each ending "\" CR LF,
// then "==== } " CR LF.
std::string EncodeBase64Block(std::string_view bytes);
// Decodes the characters after "begin-base64" up to "====" or the end;
// blanks and "\" CR LF are skipped. None on any other byte.
std::optional<std::string> DecodeBase64Block(std::string_view text);

}  // namespace qvcam::detail
