// Small helpers for the camera's text protocol.
#pragma once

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
