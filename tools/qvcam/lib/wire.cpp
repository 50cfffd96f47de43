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

namespace qvcam::detail {
namespace {

bool ParseGroup(std::string_view t, size_t& i, const std::string& prefix,
                std::vector<std::pair<std::string, std::string>>* out, int depth) {
    if (depth > 16 || i >= t.size() || t[i] != '{') return false;
    ++i;
    for (;;) {
        while (i < t.size() && (t[i] == ' ' || t[i] == ',' || t[i] == '\t')) ++i;
        if (i >= t.size()) return false;
        if (t[i] == '}') {
            ++i;
            return true;
        }
        const size_t colon = t.find(':', i);
        if (colon == std::string_view::npos) return false;
        const std::string key(Trim(t.substr(i, colon - i)));
        i = colon + 1;
        while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
        if (i < t.size() && t[i] == '{') {
            if (!ParseGroup(t, i, prefix + key + ".", out, depth + 1)) return false;
        } else if (i < t.size() && t[i] == '"') {
            const size_t close = t.find('"', i + 1);
            if (close == std::string_view::npos) return false;
            out->emplace_back(prefix + key, std::string(t.substr(i, close - i + 1)));
            i = close + 1;
        } else {
            const size_t end = t.find_first_of(",}", i);
            if (end == std::string_view::npos) return false;
            out->emplace_back(prefix + key, std::string(Trim(t.substr(i, end - i))));
            i = end;
        }
    }
}

using VarIter = std::map<std::string, std::string>::const_iterator;

// A value as a group reply carries it: braces outside quotes stand apart,
// so that a reader counting "{" and "}" tokens sees every one.
std::string SpacedBraces(const std::string& value) {
    std::string out;
    bool quoted = false;
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '"') quoted = !quoted;
        const bool brace = !quoted && (c == '{' || c == '}');
        if (brace && !out.empty() && out.back() != ' ') out += ' ';
        out += c;
        if (brace && i + 1 < value.size() && value[i + 1] != ' ') out += ' ';
    }
    return out;
}

std::string Nest(VarIter begin, VarIter end, size_t skip) {
    std::string out = "{ ";
    for (VarIter it = begin; it != end;) {
        if (out.size() > 2) out += ", ";
        const std::string_view rest = std::string_view(it->first).substr(skip);
        const size_t dot = rest.find('.');
        if (dot == std::string_view::npos) {
            out.append(rest).append(" : ").append(SpacedBraces(it->second));
            ++it;
            continue;
        }
        const std::string head(rest.substr(0, dot + 1));
        VarIter last = it;
        while (last != end && std::string_view(last->first).substr(skip, head.size()) == head) ++last;
        out.append(head.substr(0, dot)).append(" : ").append(Nest(it, last, skip + head.size()));
        it = last;
    }
    return out + (out.size() > 2 ? " }" : "}");
}

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

bool FlattenNested(std::string_view text, std::vector<std::pair<std::string, std::string>>* out) {
    text = Trim(text);
    size_t i = 0;
    return ParseGroup(text, i, "", out, 0);
}

std::string NestGroup(const std::map<std::string, std::string>& vars) { return Nest(vars.begin(), vars.end(), 0); }

std::string EncodeBase64Block(std::string_view bytes) {
    std::string out = "begin-base64\\\r\n";
    for (size_t line = 0; line < bytes.size(); line += 45) {
        const size_t n = std::min<size_t>(45, bytes.size() - line);
        for (size_t g = 0; g < n; g += 3) {
            const size_t k = std::min<size_t>(3, n - g);
            uint32_t v = 0;
            for (size_t j = 0; j < 3; ++j)
                v = (v << 8) | (j < k ? static_cast<uint8_t>(bytes[line + g + j]) : 0u);
            out += kAlphabet[(v >> 18) & 63];
            out += kAlphabet[(v >> 12) & 63];
            out += k > 1 ? kAlphabet[(v >> 6) & 63] : '=';
            out += k > 2 ? kAlphabet[v & 63] : '=';
        }
        out += "\\\r\n";
    }
    return out + "==== } \r\n";
}

std::optional<std::string> DecodeBase64Block(std::string_view text) {
    constexpr std::string_view kHeader = "begin-base64";
    if (!StartsWith(text, kHeader)) return std::nullopt;
    std::string out;
    uint32_t group = 0;
    int have = 0;
    for (size_t i = kHeader.size(); i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ') continue;
        if (c == '\\') {
            if (i + 2 >= text.size() || text[i + 1] != '\r' || text[i + 2] != '\n') return std::nullopt;
            i += 2;
            continue;
        }
        if (c == '=') {
            if (text.substr(i, 4) == "====") break;
            // Padding ends the data: one "=" after three characters, two after two.
            if (have == 3) {
                out += static_cast<char>((group >> 10) & 0xFF);
                out += static_cast<char>((group >> 2) & 0xFF);
            } else if (have == 2) {
                out += static_cast<char>((group >> 4) & 0xFF);
            }
            have = 0;
            group = 0;
            while (i + 1 < text.size() && text[i + 1] == '=' && text.substr(i + 1, 4) != "====") ++i;
            continue;
        }
        const int s = Sextet(c);
        if (s < 0) return std::nullopt;
        group = (group << 6) | static_cast<uint32_t>(s);
        if (++have == 4) {
            out += static_cast<char>((group >> 16) & 0xFF);
            out += static_cast<char>((group >> 8) & 0xFF);
            out += static_cast<char>(group & 0xFF);
            have = 0;
            group = 0;
        }
    }
    if (have != 0) return std::nullopt;
    return out;
}

}  // namespace qvcam::detail
