#include "params/tone_curve.h"

#include <cctype>
#include <cstdio>
#include <cstring>

void ParseToneCurve(ToneCurveRec* out, const char* text) {
    if (!out) return;
    std::memset(out, 0, sizeof *out);
    if (!text) return;
    const size_t len = strnlen(text, 4095);
    const char* p = text;
    const char* end = text + len;
    while (p < end && *p == ' ') ++p;
    if (p >= end) return;
    if (std::isalpha(static_cast<unsigned char>(*p))) {
        std::sscanf(p, "%255s", out->name);
        while (p < end && *p != ' ') ++p;
        while (p < end && !std::isdigit(static_cast<unsigned char>(*p))) ++p;
        if (p >= end) return;
    } else if (!std::isdigit(static_cast<unsigned char>(*p))) {
        return;
    }
    uint32_t n = 0;
    while (p < end && n < 64) {
        float v = 0;
        if (std::sscanf(p, "%f", &v) != 1) break;
        out->points[n++] = v;
        while (p < end && *p != ' ') ++p;
        while (p < end && !std::isdigit(static_cast<unsigned char>(*p))) ++p;
    }
    out->count = n / 2;
}
