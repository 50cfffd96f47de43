// printf-style formatting in the C locale with the original system's texts:
// "%p" is 16 upper-case hex digits, "%I64d"/"%I64u"/"%I64x" are the 64-bit
// conversions. The format is walked one conversion at a time; each is handed
// to snprintf with its own argument, fetched by its length modifier, so the
// library's format texts can be used as they stand. "%n" writes nothing.
#include "platform/format.h"

#include <locale.h>

#include <cinttypes>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace plat {
namespace {

locale_t CLocale() {
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// Numbers are formatted and parsed in the C locale whatever the client set.
class CLocaleScope {
public:
    CLocaleScope() : previous_(CLocale() ? uselocale(CLocale()) : static_cast<locale_t>(nullptr)) {}
    ~CLocaleScope() {
        if (previous_) uselocale(previous_);
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t previous_;
};

enum class Length { None, Hh, H, L, Ll, BigL, J, Z, T, I64, I32 };

// The output so far: never more than size - 1 characters, always terminated.
struct Sink {
    char* out;
    size_t size;
    size_t pos = 0;
    int64_t total = 0;   // what an unbounded buffer would have received
    bool failed = false;

    void Put(char c) {
        if (pos + 1 < size) out[pos++] = c;
        ++total;
    }
    template <class T>
    void Piece(const char* spec, T value) {
        char scratch[1];
        char* dst = pos < size ? out + pos : scratch;
        const size_t room = pos < size ? size - pos : 0;
        const int n = snprintf(dst, room, spec, value);
        if (n < 0) {
            failed = true;
            return;
        }
        total += n;
        if (room > 0) pos += static_cast<size_t>(n) < room ? static_cast<size_t>(n) : room - 1;
    }
    void Finish() {
        if (size > 0) out[pos < size ? pos : size - 1] = '\0';
    }
};

// Appends text to a conversion spec under construction (bounded).
struct Spec {
    char text[64];
    size_t len = 0;
    void Add(const char* s) {
        while (*s && len + 1 < sizeof text) text[len++] = *s++;
        text[len] = '\0';
    }
    void Add(char c) {
        const char s[2] = {c, '\0'};
        Add(s);
    }
    void AddNumber(int v) {
        char n[16];
        snprintf(n, sizeof n, "%d", v);
        Add(n);
    }
};

const char* GlibcLength(Length l) {
    switch (l) {
    case Length::Hh: return "hh";
    case Length::H: return "h";
    case Length::L: return "l";
    case Length::Ll:
    case Length::I64: return "ll";
    case Length::BigL: return "L";
    case Length::J: return "j";
    case Length::Z: return "z";
    case Length::T: return "t";
    case Length::None:
    case Length::I32: return "";
    }
    return "";
}

}  // namespace

int FormatV(char* out, size_t size, const char* format, va_list args) {
    Sink sink{out, out ? size : 0};
    if (!format) {
        sink.Finish();
        return 0;
    }
    CLocaleScope cLocale;
    const char* p = format;
    while (*p && !sink.failed) {
        if (*p != '%') {
            sink.Put(*p++);
            continue;
        }
        const char* start = p++;
        if (*p == '%') {
            sink.Put('%');
            ++p;
            continue;
        }
        Spec spec;
        spec.Add('%');
        // Flags.
        char flags[8] = {};
        size_t nflags = 0;
        while (*p && std::strchr("-+ #0'", *p)) {
            if (nflags + 1 < sizeof flags) flags[nflags++] = *p;
            ++p;
        }
        spec.Add(flags);
        // Width.
        bool hasWidth = false;
        int width = 0;
        if (*p == '*') {
            width = va_arg(args, int);
            hasWidth = true;
            ++p;
        } else {
            while (*p >= '0' && *p <= '9') {
                width = width > (INT_MAX - 9) / 10 ? INT_MAX : width * 10 + (*p - '0');
                hasWidth = true;
                ++p;
            }
        }
        // Precision (a negative one from '*' counts as none).
        bool hasPrecision = false;
        int precision = 0;
        if (*p == '.') {
            ++p;
            hasPrecision = true;
            if (*p == '*') {
                precision = va_arg(args, int);
                if (precision < 0) hasPrecision = false;
                ++p;
            } else {
                while (*p >= '0' && *p <= '9') {
                    precision = precision > (INT_MAX - 9) / 10 ? INT_MAX : precision * 10 + (*p - '0');
                    ++p;
                }
            }
        }
        // Length, including the original system's I64, I32 and I.
        Length length = Length::None;
        if (p[0] == 'h' && p[1] == 'h') {
            length = Length::Hh, p += 2;
        } else if (p[0] == 'h') {
            length = Length::H, ++p;
        } else if (p[0] == 'l' && p[1] == 'l') {
            length = Length::Ll, p += 2;
        } else if (p[0] == 'l') {
            length = Length::L, ++p;
        } else if (p[0] == 'q') {
            length = Length::Ll, ++p;
        } else if (p[0] == 'L') {
            length = Length::BigL, ++p;
        } else if (p[0] == 'j') {
            length = Length::J, ++p;
        } else if (p[0] == 'z') {
            length = Length::Z, ++p;
        } else if (p[0] == 't') {
            length = Length::T, ++p;
        } else if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
            length = Length::I64, p += 3;
        } else if (p[0] == 'I' && p[1] == '3' && p[2] == '2') {
            length = Length::I32, p += 3;
        } else if (p[0] == 'I') {
            length = Length::Z, ++p;
        }

        const char conv = *p;
        if (!conv) {   // a spec cut off by the end of the format: shown as it stands
            while (start < p) sink.Put(*start++);
            break;
        }
        ++p;
        auto addWidthPrecision = [&](bool withPrecision) {
            if (hasWidth) spec.AddNumber(width);
            if (withPrecision && hasPrecision) {
                spec.Add('.');
                spec.AddNumber(precision);
            }
        };
        switch (conv) {
        case 'd':
        case 'i':
        case 'o':
        case 'u':
        case 'x':
        case 'X': {
            addWidthPrecision(true);
            spec.Add(GlibcLength(length));
            spec.Add(conv);
            const bool isSigned = conv == 'd' || conv == 'i';
            switch (length) {
            case Length::L:
                isSigned ? sink.Piece(spec.text, va_arg(args, long)) : sink.Piece(spec.text, va_arg(args, unsigned long));
                break;
            case Length::Ll:
            case Length::I64:
                isSigned ? sink.Piece(spec.text, va_arg(args, long long))
                         : sink.Piece(spec.text, va_arg(args, unsigned long long));
                break;
            case Length::J:
                isSigned ? sink.Piece(spec.text, va_arg(args, intmax_t)) : sink.Piece(spec.text, va_arg(args, uintmax_t));
                break;
            case Length::Z:
                isSigned ? sink.Piece(spec.text, va_arg(args, ssize_t)) : sink.Piece(spec.text, va_arg(args, size_t));
                break;
            case Length::T:
                isSigned ? sink.Piece(spec.text, va_arg(args, ptrdiff_t)) : sink.Piece(spec.text, va_arg(args, size_t));
                break;
            default:   // hh, h, none, I32: promoted to int
                isSigned ? sink.Piece(spec.text, va_arg(args, int)) : sink.Piece(spec.text, va_arg(args, unsigned));
                break;
            }
            break;
        }
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            addWidthPrecision(true);
            if (length == Length::BigL) {
                spec.Add('L');
                spec.Add(conv);
                sink.Piece(spec.text, va_arg(args, long double));
            } else {
                spec.Add(conv);
                sink.Piece(spec.text, va_arg(args, double));
            }
            break;
        case 'c':
        case 'C':
            addWidthPrecision(false);
            if (length == Length::L || conv == 'C') {
                spec.Add("lc");
                sink.Piece(spec.text, static_cast<wint_t>(va_arg(args, wint_t)));
            } else {
                spec.Add('c');
                sink.Piece(spec.text, va_arg(args, int));
            }
            break;
        case 's':
        case 'S':
            addWidthPrecision(true);
            if (length == Length::L || conv == 'S') {
                spec.Add("ls");
                sink.Piece(spec.text, va_arg(args, const wchar_t*));
            } else {
                spec.Add('s');
                sink.Piece(spec.text, va_arg(args, const char*));
            }
            break;
        case 'p': {
            // 16 upper-case hex digits, no prefix, as on the original system.
            char digits[17];
            snprintf(digits, sizeof digits, "%016" PRIXPTR, reinterpret_cast<uintptr_t>(va_arg(args, void*)));
            addWidthPrecision(false);
            spec.Add('s');
            sink.Piece(spec.text, static_cast<const char*>(digits));
            break;
        }
        case 'n':
            (void)va_arg(args, void*);   // never written through: formats are not to store into memory
            break;
        default:   // not a conversion: shown as it stands
            while (start < p) sink.Put(*start++);
            break;
        }
    }
    sink.Finish();
    if (sink.failed) return -1;
    return sink.total > INT_MAX ? INT_MAX : static_cast<int>(sink.total);
}

int Format(char* out, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = FormatV(out, size, format, args);
    va_end(args);
    return n;
}

std::string FormatString(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    char small[256];
    const int n = FormatV(small, sizeof small, format, args);
    va_end(args);
    std::string text;
    if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
        text.assign(small, static_cast<size_t>(n));
    } else if (n > 0) {
        text.resize(static_cast<size_t>(n) + 1);
        const int m = FormatV(text.data(), text.size(), format, again);
        text.resize(m > 0 && m <= n ? static_cast<size_t>(m) : 0);
    }
    va_end(again);
    return text;
}

double ParseDouble(const char* text, const char** end) {
    if (!text) {
        if (end) *end = text;
        return 0.0;
    }
    char* stop = nullptr;
    const double v = CLocale() ? strtod_l(text, &stop, CLocale()) : strtod(text, &stop);
    if (end) *end = stop;
    return v;
}

double ParseDouble(const char* text) { return ParseDouble(text, nullptr); }

}  // namespace plat
