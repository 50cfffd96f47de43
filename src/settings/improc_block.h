// The image-processing fields of a Setup (white balance, offset, gain,
// gamma, saturation, hue, pedestals, matrices, tone curve and the rest),
// their neutral values, the older integer twins, and the conversions to the
// client's ImParams and to the camera's cine variables.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/record_blocks.h"
#include "core/status_codes.h"
#include "params/color_matrix.h"
#include "params/tone_curve.h"
#include "qvcon/types.h"

// QvfNeutralImProc resets every field for this selector.
constexpr uint32_t kImProcAllFields = 500;
// QvfUpdateOldImProc: these refresh one twin (brightness, contrast, gamma,
// saturation, hue); any other value refreshes all five.
constexpr uint32_t kTwinBrightness = 5101;
constexpr uint32_t kTwinHue = 5105;

// How many ImParams fields convert from a Setup (kinds 0 to 8).
constexpr uint32_t kImParamKinds = 9;

// One ImProc field by code (23, 200-246) back to its neutral value; codes
// that name no field change nothing. Resetting 202-206 refreshes the twin.
void NeutralImProcField(Setup* setup, uint32_t code);
// One old twin from its float: 5101 brightness, 5102 contrast, 5103 gamma
// code, 5104 saturation, 5105 hue; other selectors change nothing.
void UpdateOldImProcField(Setup* setup, uint32_t selector);

// ImParams kind k (0-8): the field's ImParams word(s) from the ImProc value,
// and back. `imParams` points at the field's words, `imProc` at its Setup
// bytes; kinds above 8 convert nothing.
void ImParamFieldFromImProc(uint32_t kind, void* imParams, const void* imProc);
void ImProcFieldFromImParam(uint32_t kind, void* imProc, const void* imParams);
// Where kind k sits: its first ImParams word and its Setup offset.
uint32_t ImParamWordOfKind(uint32_t kind);
size_t ImProcOffsetOfKind(uint32_t kind);

// The text forms the cine image selectors use for a camera: at least this
// many bytes for 5113 (tone curve) and the matrices.
constexpr size_t kImProcTextBytes = 4096;
// ImProc form -> camera form for the cine image selectors 5100-5149 and the
// matrix selectors 5008-5011: `camValue` receives a float or an integer
// (three for 5149, eight bytes for 5100) or a text of kImProcTextBytes.
// Selectors that convert nothing leave `camValue` as it was.
void CamValueFromSetupImField(uint32_t cn, void* camValue, const void* imProcValue, uint32_t selector);
// Camera form -> ImProc form, the same selectors and 5001-5003; a text input
// is a zero-ended camera text (read up to 4,095 characters).
void SetupImFieldFromCamValue(uint32_t cn, void* imProcValue, const void* camValue, uint32_t selector);

// The matrix text: an optional name (at most 255 characters kept), then nine
// numbers, or six off-diagonal ones; over the identity.
void ParseColorMatrix(ColorMatrixRec* out, const char* text);

// Rounding half away from zero in double, saturated into i32 (NaN gives 0).
int32_t RoundHalfAway(double x);
// trunc(x + 0.5) saturated into i32 (NaN gives 0).
int32_t TruncPlusHalf(double x);

// Tests: every piece of the neutral table (code, Setup offset, bytes), so a
// test can hold the codes apart; returns how many there are.
struct ImProcCoverage {
    uint32_t code;
    size_t at, bytes;
};
size_t ImProcNeutralPiecesForTest(ImProcCoverage* out, size_t room);

// The exported forms: 0, or -200 for a missing block.
QVAPI ErrCode QvfImParamsFromSetup(ImParams* imParams, const Setup* setup);
QVAPI ErrCode QvfSetupFromImParams(Setup* setup, const ImParams* imParams);
QVAPI ErrCode QvfNeutralImProc(Setup* setup, uint32_t selector);
QVAPI ErrCode QvfCopyImProc(Setup* destination, Setup* source);
QVAPI ErrCode QvfUpdateOldImProc(Setup* setup, uint32_t selector);
QVAPI ErrCode QvfUpdateNewImProc(Setup* setup);
