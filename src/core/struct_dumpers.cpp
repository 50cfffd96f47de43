// Time stamps and the library's structures written into the log in a fixed
// layout. The callers test the debug mask; these functions test none.
#include <cstdio>
#include <cstring>
#include <string>

#include "QvInt.h"
#include "core/camera_record.h"
#include "diag/debug_log.h"
#include "qvcon/diag.h"
#include "qvcon/imaging.h"
#include "qvcon/params.h"

namespace {

constexpr size_t kTimeText = 64;   // what the time printer may write

// The time stamps of a camera are shown in universal time when its options
// say so; an unknown camera number shows local time.
int32_t UniversalFlag(uint32_t cn) { return cn < kMaxCameras && CP[cn].Options.UTDisplay ? 1 : 0; }

std::string TimeText(const Time64& t, int32_t universal) {
    char text[kTimeText] = {};
    QvfPrintTime64(text, &t, universal, 0);
    // Ends the string inside the buffer even if the printer filled all 64 bytes.
    text[kTimeText - 1] = '\0';
    return text;
}

void Time64Line(int32_t universal, const Time64* t, const char* caption) {
    const char* what = caption ? caption : "";
    if (!t) {
        Debprintf("%s NULL Pointer", what);
        return;
    }
    Debprintf("%s 0x%08x:0x%08x %s", what, t->seconds, t->fractions, TimeText(*t, universal).c_str());
}

// A group of four values: "[a,b,c,d]", or "[a,a,...]" when all four agree.
void AppendFour(std::string& text, const uint32_t* v) {
    // Four signed numbers of at most 11 characters, three commas and two brackets make 49, so 64
    // bytes hold the longest group.
    char buf[64];
    // The values are shown signed, so 0xFFFFFFFF appears as -1. Four times 5 becomes [5,5,...].
    const auto* s = reinterpret_cast<const int32_t*>(v);
    if (v[0] == v[1] && v[1] == v[2] && v[2] == v[3])
        std::snprintf(buf, sizeof buf, "[%d,%d,...]", s[0], s[1]);
    else
        std::snprintf(buf, sizeof buf, "[%d,%d,%d,%d]", s[0], s[1], s[2], s[3]);
    text += buf;
}

// Field for field the 40 bytes of a Windows BITMAPINFOHEADER. FieldsOf copies raw bytes into it,
// so order and widths must not change; the two 16-bit fields fill four bytes together and leave no
// padding.
struct BitmapFields {
    uint32_t size;
    int32_t width, height;
    uint16_t planes, bitCount;
    uint32_t compression, sizeImage;
    int32_t xPels, yPels;
    uint32_t clrUsed, clrImportant;
};
static_assert(sizeof(BitmapFields) == 40);

}  // namespace

QVAPI void DebPrTime64(uint32_t CN, const Time64* time, const char* caption) {
    Time64Line(UniversalFlag(CN), time, caption);
}

// Takes the choice of universal time from the caller instead of a camera's options; a non-zero
// value counts as yes.
QVAPI void DebPrTime64UT(int32_t universal, const Time64* time, const char* caption) {
    Time64Line(universal ? 1 : 0, time, caption);
}

// Logs a long buffer in excerpts: the first 16 images, those numbered -4 to 3, and the last 8.
// times[0] belongs to firstImage, and count entries must be readable from there. A count of 0 logs
// the heading alone.
QVAPI void DebPrTimeBuffer(uint32_t CN, const Time64* times, int32_t firstImage, uint32_t count) {
    std::string text = "\nTime Buffer:";
    if (!times) {
        Debputs((text + " NULL Pointer").c_str());
        return;
    }
    const int32_t universal = UniversalFlag(CN);
    // Image numbers in 64 bits: a range may end past INT32_MAX.
    const int64_t first = firstImage;
    const int64_t end = first + count;
    bool skipped = false;
    for (int64_t i = first; i < end; ++i) {
        // For firstImage -100 and count 200, end is 100: -100 to -85, -4 to 3 and 92 to 99 are
        // shown, with a marker before -4 and another before 92. The last image always passes the
        // third test, so no gap is left without its marker. From image 0, a count of 24 is shown
        // in full and 25 leaves out number 16.
        const bool shown = i < first + 16 || (i >= -4 && i <= 3) || i > end - 9;
        if (!shown) {
            skipped = true;
            continue;
        }
        // The marker stands exactly where images were left out, once per gap.
        if (skipped) text += "\n.....";
        skipped = false;
        const Time64& t = times[i - first];
        char row[48];
        std::snprintf(row, sizeof row, "\n%8d  0x%08x:0x%08x ", static_cast<int32_t>(i), t.seconds, t.fractions);
        text += row;
        text += TimeText(t, universal);
    }
    Debputs(text.c_str());
}

QVAPI void DebPrAcquiParams(uint32_t CN, int32_t cine, const AcquiParams* ap) {
    if (!ap) {
        Debprintf("\nAcquiParams CN=%d Cine:%d NULL Pointer", CN, cine);
        return;
    }
    // The two hex fields with their separators take 22 characters, the time text up to 63, and the
    // NUL one more: 86 of these 96 bytes.
    char time[kTimeText + 32];
    std::snprintf(time, sizeof time, "0x%08x:0x%08x %s", ap->TrigTime.seconds, ap->TrigTime.fractions,
                  TimeText(ap->TrigTime, UniversalFlag(CN)).c_str());
    char head[1024];
    std::snprintf(head, sizeof head,
                  "\nAcquiParams CN=%d Cine:%d  %ux%u, %f,%u,%u,%u,dly:%u,ptf:%u,imcnt:%u,sync:%u,AExp:%u,%u,%u,"
                  "[%u,%u,%u,%u], rec'd:%u,[%s],\n            reccnt:%u first:%d dec:%d bd:%d  FRP: %u",
                  CN, cine, ap->Width, ap->Height, ap->FrameRateExact, ap->Exposure, ap->EDRExposure, ap->ShutterOff,
                  ap->FrameDelay, ap->PTFrames, ap->ImCount, ap->SyncImaging, ap->AutoExposure, ap->AutoExpLevel,
                  ap->AutoExpParam, ap->AutoExpRect[0], ap->AutoExpRect[1], ap->AutoExpRect[2], ap->AutoExpRect[3],
                  ap->Recorded, time, ap->RecordedCount, ap->FirstIm, static_cast<int32_t>(ap->Decimation),
                  static_cast<int32_t>(ap->BitDepth), ap->FRPSteps);
    std::string text = head;
    // AppendFour reads four values from each pointer, so each field listed here has to have at
    // least four elements.
    for (const uint32_t* group : {ap->FRPImgNr, ap->FRPRate, ap->FRPExp, ap->FRPTable4}) {
        text += ",";
        AppendFour(text, group);
    }
    Debputs(text.c_str());
}

QVAPI void DebPrImParams(uint32_t CN, const ImParams* ip) {
    if (!ip) {
        Debprintf("\nCN=%d ImParams: NULL Pointer", CN);
        return;
    }
    Debprintf("\nCN=%d ImParams: %f,%f, %d,%d,%f", CN, static_cast<double>(ip->WbRed), static_cast<double>(ip->WbBlue),
              ip->Offset, ip->Gain, static_cast<double>(ip->Gamma));
}

namespace {

// Copies the bytes instead of casting the pointer, so the header need not be aligned. The caller
// must have at least 40 readable bytes there.
BitmapFields FieldsOf(const void* header) {
    BitmapFields f;
    std::memcpy(&f, header, sizeof f);
    return f;
}

}  // namespace

QVAPI void DebPrBMIH(uint32_t CN, const void* bitmapInfoHeader) {
    if (!bitmapInfoHeader) {
        Debprintf("\nCN=%d BitmapInfoHeader: NULL Pointer", CN);
        return;
    }
    const BitmapFields f = FieldsOf(bitmapInfoHeader);
    Debprintf("\nCN=%d BitmapInfoHeader: %u, %d,%d, %u,%u,%u, %u, %d,%d, %u,%u", CN, f.size, f.width, f.height,
              f.planes, f.bitCount, f.compression, f.sizeImage, f.xPels, f.yPels, f.clrUsed, f.clrImportant);
}

QVAPI void DebPrIH(const IH* ih, const char* caption) {
    const char* what = caption ? caption : "";
    if (!ih) {
        Debprintf("\n%s: NULL Pointer", what);
        return;
    }
    // Relies on IH beginning with the same 40 bytes as a bitmap header; the black and white levels
    // are read from the structure itself.
    const BitmapFields f = FieldsOf(ih);
    Debprintf("\n%s: %u, %d,%d, %u,%u,%u, %u, %d,%d, %u,%u, %d,%d", what, f.size, f.width, f.height, f.planes,
              f.bitCount, f.compression, f.sizeImage, f.xPels, f.yPels, f.clrUsed, f.clrImportant, ih->BlackLevel,
              ih->WhiteLevel);
}
