#include "wire.h"

#include <cerrno>
#include <cstdlib>

namespace qvcam::detail {

std::string VarReply(std::string_view name, std::string_view valueText) {
    std::string out;
    out.reserve(name.size() + valueText.size() + 5);
    out.append(name).append(" : ").append(valueText).append(kCrLf);
    return out;
}

std::vector<std::string> Tokens(std::string_view text) {
    constexpr std::string_view kSeparators = " ,:{}\t\r\n\\";
    std::vector<std::string> out;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && kSeparators.find(text[i]) != std::string_view::npos) ++i;
        size_t j = i;
        while (j < text.size() && kSeparators.find(text[j]) == std::string_view::npos) ++j;
        if (j > i) out.emplace_back(text.substr(i, j - i));
        i = j;
    }
    return out;
}

std::optional<std::string> TokenAfter(const std::vector<std::string>& tokens, std::string_view key) {
    for (size_t i = 0; i + 1 < tokens.size(); ++i)
        if (tokens[i] == key) return tokens[i + 1];
    return std::nullopt;
}

std::optional<long long> IntAfter(const std::vector<std::string>& tokens, std::string_view key) {
    auto token = TokenAfter(tokens, key);
    if (!token) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const bool hex = token->size() > 2 && (*token)[0] == '0' && ((*token)[1] == 'x' || (*token)[1] == 'X');
    long long value = std::strtoll(token->c_str(), &end, hex ? 16 : 10);
    if (end == token->c_str() || errno != 0) return std::nullopt;
    return value;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

std::string_view Trim(std::string_view text) {
    constexpr std::string_view kBlank = " \t\r\n";
    size_t b = text.find_first_not_of(kBlank);
    if (b == std::string_view::npos) return {};
    size_t e = text.find_last_not_of(kBlank);
    return text.substr(b, e - b + 1);
}

}  // namespace qvcam::detail
