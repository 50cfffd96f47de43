// A cine's image parameters through the cine selectors, the older integer
// form, and the exported wrappers.
#include "params/image_params.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <memory>

#include "core/block_layout.h"
#include "core/caller_version.h"
#include "core/camera_record.h"
#include "diag/debug_log.h"
#include "params/cine_selector_sim.h"
#include "params/param_wrappers.h"
#include "params/selector_tables.h"
#include "qvcon/params.h"
#include "qvcon/settings.h"

namespace {

constexpr uint32_t kIpSize = sizeof(ImParams);
constexpr int32_t kLiveCine = -1;
// The versions an undeclared client's first image parameters settle: the
// older integer form's, and the first of the 64-byte form.
constexpr uint32_t kLegacyVersion = 553;
constexpr uint32_t kFirstFullImParamsVersion = 587;
constexpr uint32_t kLegacyFirst = 551;
constexpr int32_t kLegacyPercentMax = 100;

// The cine selectors of the nine ImParams kinds and where the Setup keeps
// each value, in the order they are written.
struct ImSelector {
    uint32_t sel;
    size_t at;
};
constexpr ImSelector kImSelectors[] = {
    {5100, kSetupWbGains},      {5101, kSetupOffset},        {5102, kSetupGain},
    {5103, kSetupGamma},        {5104, kSetupSaturation},    {5105, kSetupHue},
    {5106, kSetupRedPedestal},  {5107, kSetupGreenPedestal}, {5108, kSetupBluePedestal},
};

void LogImParams(uint32_t cn, const ImParams& p) {
    if (DebOn(0))
        Debprintf("\nCN=%d ImParams: %f,%f, %d,%d,%f", static_cast<int>(cn), static_cast<double>(p.WbRed),
                  static_cast<double>(p.WbBlue), p.Offset, p.Gain, static_cast<double>(p.Gamma));
}

// A caller's ImParams of s bytes as the current form: what an older client's
// structure lacks keeps the cine's values, so that a client that knows only
// the white balance does not zero the gain and gamma.
void ImIn(uint32_t cn, int32_t cine, ImParams* cur, const ImParams* caller) {
    const uint32_t s = CallerSize(CallerSizeTable::IP);
    if (DebOn(0))
        Debprintf("\nEntry, adapt size: caller=%d (ver=%d), here=%d", static_cast<int>(s), static_cast<int>(CallerVersion),
                  static_cast<int>(kIpSize));
    ImParams start{};
    if (s < kIpSize) cvQvGetCineImageParameters(cn, cine, &start);
    AdaptIn(cur, kIpSize, caller, s, &start);
}

void ImOut(ImParams* caller, const ImParams* cur) {
    const uint32_t s = CallerSize(CallerSizeTable::IP);
    if (DebOn(0))
        Debprintf("\nExit, adapt size: caller=%d (ver=%d), here=%d", static_cast<int>(s), static_cast<int>(CallerVersion),
                  static_cast<int>(kIpSize));
    AdaptOut(caller, s, cur, kIpSize);
}

ErrCode GetIm(const char* name, uint32_t cn, int32_t cine, ImParams* p, const char* innerName) {
    if (ErrCode st = CheckCN(cn)) return LogErr(st, name);
    ImParams cur{};
    const ErrCode status = cvQvGetCineImageParameters(cn, cine, p ? &cur : nullptr);
    if (innerName) LogErr(status, innerName);
    if (p) ImOut(p, &cur);
    return LogErr(status, name);
}

}  // namespace

ImParams ImParamsFromLegacy(const int32_t legacy[6]) {
    ImParams p{};
    const float r = (static_cast<float>(legacy[3]) + 100.0f) / 100.0f;
    const float g = (static_cast<float>(legacy[4]) + 100.0f) / 100.0f;
    const float b = (static_cast<float>(legacy[5]) + 100.0f) / 100.0f;
    p.WbRed = g != 0.0f ? r / g : 1.0f;
    p.WbBlue = g != 0.0f ? b / g : 1.0f;
    for (float& spare : p.Spare) spare = 1.0f;
    return p;
}

bool LooksLikeLegacyImParams(const int32_t first[6]) {
    for (int i = 0; i < 6; ++i)
        if (first[i] < -kLegacyPercentMax || first[i] > kLegacyPercentMax) return false;
    return true;
}

ErrCode cvQvGetCineImageParameters(uint32_t cn, int32_t cine, ImParams* p) {
    if (!p) return LogErr(qv::kNullPointer, "cvQvGetCineImageParameters");
    if (ErrCode st = CheckCN(cn)) return LogErr(st, "cvQvGetCineImageParameters");
    if (DebOn(0))
        Debprintf("\ncvQvGetCineImageParameters(%d, %d, 0x%p)", static_cast<int>(cn), cine, static_cast<void*>(p));
    auto setup = std::make_unique<Setup>();
    CopySetupLocked(setup.get(), SelSetup(cn));
    ErrCode status = qv::kOk;
    for (const ImSelector& f : kImSelectors) Merge(status, QvCineGet(cn, cine, f.sel, setup->bytes + f.at));
    ImParams converted{};
    QvfImParamsFromSetup(&converted, setup.get());
    float spare[6];
    std::memcpy(spare, p->Spare, sizeof spare);
    *p = converted;
    std::memcpy(p->Spare, spare, sizeof spare);
    LogImParams(cn, *p);
    return LogErr(status, "cvQvGetCineImageParameters");
}

ErrCode cvQvSetCineImageParameters(uint32_t cn, int32_t cine, ImParams* p) {
    if (!p) return LogErr(qv::kNullPointer, "cvQvSetCineImageParameters");
    if (ErrCode st = CheckCN(cn)) return LogErr(st, "cvQvSetCineImageParameters");
    if (DebOn(0))
        Debprintf("\ncvQvSetCineImageParameters(%d, %d, 0x%p)", static_cast<int>(cn), cine, static_cast<void*>(p));
    LogImParams(cn, *p);
    auto setup = std::make_unique<Setup>();
    std::memset(setup.get(), 0, sizeof *setup);
    QvfSetupFromImParams(setup.get(), p);
    ErrCode status = qv::kOk;
    for (const ImSelector& f : kImSelectors) Merge(status, QvCineSet(cn, cine, f.sel, setup->bytes + f.at));
    return LogErr(status, "cvQvSetCineImageParameters");
}

ErrCode cvQvGetImageParameters(uint32_t cn, ImParams* p) {
    return LogErr(cvQvGetCineImageParameters(cn, kLiveCine, p), "cvQvGetImageParameters");
}

ErrCode cvQvSetImageParameters(uint32_t cn, ImParams* p) {
    return LogErr(cvQvSetCineImageParameters(cn, kLiveCine, p), "cvQvSetImageParameters");
}

// ---- exported ----

QVAPI ErrCode QvGetImageParameters(uint32_t CN, ImParams* ip) {
    return GetIm("QvGetImageParameters", CN, kLiveCine, ip, "cvQvGetImageParameters");
}

QVAPI ErrCode QvGetCineImageParameters(uint32_t CN, int32_t cine, ImParams* ip) {
    return GetIm("QvGetCineImageParameters", CN, cine, ip, nullptr);
}

QVAPI ErrCode QvSetCineImageParameters(uint32_t CN, int32_t cine, ImParams* ip) {
    if (ErrCode st = CheckCN(CN)) return LogErr(st, "QvSetCineImageParameters");
    ImParams cur{};
    if (ip) ImIn(CN, cine, &cur, ip);
    return LogErr(cvQvSetCineImageParameters(CN, cine, ip ? &cur : nullptr), "QvSetCineImageParameters");
}

QVAPI ErrCode QvSetImageParameters(uint32_t CN, ImParams* ip) {
    if (ErrCode st = CheckCN(CN)) return LogErr(st, "QvSetImageParameters");
    if (!ip) return LogErr(qv::kNullPointer, "QvSetImageParameters");
    // A client that declared no version passes either form: six integers
    // within -100..100 are the older one's.
    int32_t first[6];
    std::memcpy(first, ip, sizeof first);
    const uint32_t threshold = std::atomic_ref<uint32_t>(CallerVersion).load();
    const bool legacy = (threshold >= kLegacyFirst && threshold <= kLegacyVersion) ||
                        (threshold == 0 && LooksLikeLegacyImParams(first));
    ImParams cur{};
    if (legacy) {
        cur = ImParamsFromLegacy(first);
        SettleUndeclaredCallerVersion(kLegacyVersion, true);
    } else {
        SettleUndeclaredCallerVersion(kFirstFullImParamsVersion, false);
        ImIn(CN, kLiveCine, &cur, ip);
    }
    const ErrCode status = LogErr(cvQvSetCineImageParameters(CN, kLiveCine, &cur), "cvQvSetImageParameters");
    return LogErr(status, "QvSetImageParameters");
}
