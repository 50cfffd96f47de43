/* QvCon interface: params. */
#ifndef QVCON_PARAMS_H
#define QVCON_PARAMS_H

#include <stdbool.h>

#include "qvcon/types.h"

QV_BEGIN_DECLS

/* Blocks of the library passed through by pointer (see the settings and
 * capability parts of the interface). */
struct Setup;
struct HardAdj;
struct Capabilities; /* 136 bytes */

/* ---- Model catalogue ----
 * Every model decision is keyed on the camera version code (CamVer) that a
 * camera reports; code 0 is no camera. */

#define QV_MAX_SUPPORTED_CAMERAS 256
typedef struct SupportedCameraList {
    uint32_t count;
    uint32_t codes[QV_MAX_SUPPORTED_CAMERAS];
} SupportedCameraList;

/* The versions a client may see, in the library's order. 0; -200 for null. */
QVAPI ErrCode QvGetSupportedCameras(SupportedCameraList* list);
/* True for every version of the full list, also those hidden from clients. */
QVAPI bool QvfIsKnownCamera(uint32_t camVer);

/* Display name of a model; "Unknown" for other codes. text must hold
 * QV_MODEL_NAME_SIZE bytes; the library never writes more. 0, or -200. */
#define QV_MODEL_NAME_SIZE 19
QVAPI ErrCode QvGetCameraModel(uint32_t camVer, char* text);
/* Base name(s) of the model's firmware package files, separated by ", ";
 * "unknown" for models without packages. text must hold QV_QVFW_NAME_SIZE
 * bytes; the library never writes more. 0, or -200. */
#define QV_QVFW_NAME_SIZE 62
QVAPI ErrCode QvGetCameraQvfwName(uint32_t camVer, char* text);

/* Crosstalk coefficient in 1/256 units (32 or 64), and the algorithm word
 * with it in bits 8-15 and the algorithm number in bits 0-7. */
QVAPI uint32_t QvfGetCompCTCoef(uint32_t camVer);
QVAPI uint32_t QvfAlgo(uint8_t algorithm, uint32_t camVer);

/* Family predicates. Codes outside the catalogue answer as "every other
 * value" where a family is defined by the codes it excludes. */
QVAPI bool QvfIsFirewireCamera(uint32_t camVer);
QVAPI bool QvfIsJ4SliceVer(uint32_t camVer);
QVAPI bool QvfIsEth2Camera(uint32_t camVer);
QVAPI bool QvfIsQv16Camera(uint32_t camVer);
QVAPI bool QvfIsVamo(uint32_t camVer);
QVAPI bool QvfCameraDoesCalibration(uint32_t camVer);
/* Fixed feature lists of selectors 8193-8196, 8202, 8204, 8209, 8211, 9002;
 * any other selector answers false. */
QVAPI bool QvfCheckSupportsCamVer(uint32_t camVer, uint32_t selector);

/* By camera number: 16-bit pixels arrive MSB-justified; the camera can hold a
 * flash magazine. */
QVAPI bool QvfIsCameraPixelLeftAligned(uint32_t CN);
QVAPI bool QvfMagazineCamera(uint32_t CN);

/* Image-format keywords of a model whose firmware cannot report them; text
 * must hold 256 bytes. */
QVAPI void QvfFillImgFormats(uint32_t camVer, char* text);
/* Sensor pixels per metre (both axes equal); null outputs are skipped. */
QVAPI void QvfSensorPelsPerMeter(uint32_t camVer, int32_t* x, int32_t* y);
/* Writes the model's default sensor voltages and timing words. */
QVAPI void QvfAnalogDefaults(uint32_t camVer, struct HardAdj* hardAdj);
/* Reads the camera's factory sensor voltages into a HardAdj block. */
QVAPI ErrCode QvfGetFactoryVoltages(uint32_t CN, struct HardAdj* hardAdj);
/* Decimal exponent of the time-stamp unit: -6 or -8. */
QVAPI int32_t QvfTimeResolution(const struct Setup* setup);
QVAPI int32_t QvfTimeResolutionCF(uint32_t flag, uint32_t camVer, uint32_t firmware);
/* Usable transfer formats of a cine: 1 plain 8/16-bit, 2 P10, 4 P12L. */
QVAPI uint32_t QvfSupportsPackedTransfer(uint32_t CN, int32_t cine);
/* Flash-save format code for a bit depth (266 packed 10-bit, +-8, +-16,
 * +-272; negative for cameras that do not take their own references). */
QVAPI int32_t QvfGetDefaultFlashFormatCodeForBpp(uint32_t CN, uint32_t bitsPerPixel);
/* kind 1: one uint32_t, the base exposure index. kind 2: nine float (3 x 3
 * crosstalk matrix, row by row) then 21 bytes "crosstalk correction".
 * 0; 136 for any other kind; -200 for null pointers. */
QVAPI ErrCode QvfGetCameraInfo(const struct Setup* setup, uint32_t kind, void* info);

/* ---- Capabilities record ---- */
/* Zeroes *caps and fills the model defaults; returns the mdepths word. */
QVAPI uint32_t QvfFillCapabilities(uint32_t camVer, uint32_t firmware, struct Capabilities* caps);
/* Refreshes the camera record's copy from the camera and copies it out. */
QVAPI ErrCode QvfReadCapabilities(uint32_t CN, struct Capabilities* caps);
/* Width rounded up to the width step of the frames the camera sends. */
QVAPI uint32_t QvfCamImWidthForImDim(uint32_t CN, uint32_t width);

/* ---- Resolutions, bit depths and timing limits ---- */
typedef struct QvResolution {
    int32_t x;
    int32_t y;
} QvResolution;

/* list of *count entries (room in, entries out). Either may be null (then
 * only CAR and ADC bits are answered); car and adcBits may be null.
 * 0; 107 when the list was cut to the room; -216 for a model without
 * resolutions; 100 for a simulated camera. */
QVAPI ErrCode QvGetResolutions(uint32_t CN, QvResolution* list, uint32_t* count, uint32_t* car,
                               uint32_t* adcBits);
QVAPI ErrCode QvGetCameraResolutions(uint32_t CN, QvResolution* list, uint32_t* count);
QVAPI ErrCode QvfGetMaxResolution(uint32_t CN, QvResolution* res, uint32_t* adcBits);

/* Memory bit depths, ascending; depths must hold QV_MAX_BIT_DEPTHS entries. */
#define QV_MAX_BIT_DEPTHS 16
QVAPI ErrCode QvGetBitDepths(uint32_t CN, uint32_t* count, uint32_t* depths);
QVAPI uint32_t QvfLimitBPP(uint32_t bitsPerPixel);

/* resolution: width in the low, height in the high 32 bits. Frames/s. */
QVAPI ErrCode QvGetFrameRateRange(uint32_t CN, uint64_t resolution, uint32_t* minRate, uint32_t* maxRate);
QVAPI ErrCode QvGetFrameRateRangeEx(uint32_t CN, uint64_t resolution, uint32_t binning, uint32_t shutterOff,
                                    uint32_t* minRate, uint32_t* maxRate);

/* The rate the camera really runs when asked for rate, for a sync mode
 * (2: lock to IRIG). 0; 114 for a zero rate (out 1.0); -200 for null. */
QVAPI ErrCode QvGetExactFrameRate(uint32_t camVer, uint32_t syncMode, uint32_t rate, double* exactRate);
QVAPI ErrCode QvGetExactFrameRateDouble(uint32_t camVer, uint32_t syncMode, double rate, double* exactRate);
QVAPI ErrCode QvGetExactFrameRateCN(uint32_t CN, uint32_t syncMode, uint32_t rate, double* exactRate);
QVAPI ErrCode QvGetExactFrameRateCNDouble(uint32_t CN, uint32_t syncMode, double rate, double* exactRate);

/* Exposure range in ns at a frame rate. */
QVAPI ErrCode QvGetExposureRange(uint32_t CN, uint32_t rate, uint32_t* minExposure, uint32_t* maxExposure);
QVAPI ErrCode QvGetExposureRangeDouble(uint32_t CN, double rate, uint32_t* minExposure, uint32_t* maxExposure);

/* ==== Selector interface (camera parameters one value at a time) ====
 *
 * QvGet and QvSet take a camera number, a selector and a value buffer that
 * the caller owns; the library never learns the buffer's size, so each
 * selector's value form below fixes how many bytes it may write:
 *   default            one uint32_t / int32_t (4 bytes)
 *   f64                one double (8): 1060, 1079, 1082, 1083, 1104
 *   f32                a float in the first 4 bytes: 1067, 1077
 *   f64 pair           two doubles (16): 1061 (lowest, highest f-number)
 *   rectangle          four int32_t left, top, right, bottom (16): 1045
 *   pair               two int32_t (8): 1086 (sensor, FPGA temperature),
 *                      5000 (white-balance point x, y; set only)
 *   exposure indexes   ten uint32_t (40): 1091
 *   text               NUL-terminated, at most QV_SEL_TEXT_SIZE bytes
 *                      with the NUL: 1055-1058, 1062, 1066, 1069, 1070,
 *                      1087, 1093-1096, 3004, 9003
 *   video systems      OptionList of at most 256 values (1,028 bytes): 8208
 *   mode lists         OptionList of at most 5 values (24 bytes): 8210,
 *                      9020-9023
 *
 * Results: 0; 100 a simulated camera lacks the parameter (its value may
 * still be written); 114 selector unknown to this kind of camera; 134 read
 * only; 135 write only; 136 not supported by this camera, model or
 * firmware; 140 invalid sensor mode; -200 null buffer; -292 camera number
 * out of range; command-channel codes pass through.
 *
 * QvSet reads every value back into the same buffer (except 1059, a
 * command), so the buffer ends up holding what the camera reports; the
 * read-back's code replaces the set's when it is negative, or positive while
 * the set succeeded. Two consequences clients can see:
 *   - QvSet(5000) (white balance on a point) answers 114 after its command
 *     succeeded, because the point cannot be read back.
 *   - Selectors 1052/1053 (card size and free space) report bytes on Qv16
 *     cameras and kibibytes on older ones, both capped at 4,294,967,295;
 *     1900/1901 divide those by 1,024 (so kibibytes on Qv16 cameras and
 *     mebibytes on older ones).
 * Selector 4000 takes the first argument as a camera version, not a
 * camera number, and answers that model's platform class. */
#define QV_SEL_TEXT_SIZE 256
#define QV_MAX_VIDEO_SYSTEMS 256
#define QV_MAX_MODE_OPTIONS 5

/* count, then that many values (the caller's buffer must hold the most the
 * selector can give, see above). */
typedef struct OptionList {
    uint32_t count;
    uint32_t values[QV_MAX_VIDEO_SYSTEMS];
} OptionList;

/* Selector 10003: pulse settings of an aux port; times in seconds. */
typedef struct AuxPulse {
    uint32_t Reserved; /* neither read nor written */
    uint32_t Invert;   /* 0/1 */
    uint32_t Falling;  /* 0/1: falling edge */
    double Delay;
    double Width;
    double Filter;
} AuxPulse;

QVAPI ErrCode QvGet(uint32_t CN, uint32_t Sel, void* pVal);
QVAPI ErrCode QvSet(uint32_t CN, uint32_t Sel, void* pVal);

/* Aux ports, Port counting from 1 (-330 no such port, -331 the port is not
 * programmable, -332 no such signal at the port). 10001 mode count (u32),
 * 10002 current mode (u32), 10003 AuxPulse, 10004 programmable (u32). */
QVAPI ErrCode QvGet1(uint32_t CN, uint32_t Sel, uint32_t Port, void* pVal);
QVAPI ErrCode QvSet1(uint32_t CN, uint32_t Sel, uint32_t Port, void* pVal);
/* 20001 name, 20002 display name of signal Mode (from 0) of a port; pText
 * must hold QV_PORT_SIGNAL_NAME_SIZE bytes, longer names are cut. */
#define QV_PORT_SIGNAL_NAME_SIZE 50
QVAPI ErrCode QvGet2(uint32_t CN, uint32_t Sel, uint32_t Port, uint32_t Mode, char* pText);

/* Typed forms that return the value and drop the status: 0 when the read
 * fails, and for selectors whose value takes more than 8 bytes (those are
 * refused with 114 without asking the camera). */
QVAPI uint32_t QviGet(uint32_t CN, uint32_t Sel);
QVAPI uint32_t QvvGet(uint32_t CN, uint32_t Sel);
QVAPI double QvdGet(uint32_t CN, uint32_t Sel);
QVAPI uint32_t QviGet1(uint32_t CN, uint32_t Sel, uint32_t Port);
QVAPI double QvdGet1(uint32_t CN, uint32_t Sel, uint32_t Port);
QVAPI uint32_t QviCineGet(uint32_t CN, int32_t Cine, uint32_t Sel);
QVAPI uint32_t QvvCineGet(uint32_t CN, int32_t Cine, uint32_t Sel);
QVAPI double QvdCineGet(uint32_t CN, int32_t Cine, uint32_t Sel);

/* One cine parameter by cine selector. */
QVAPI ErrCode QvCineGet(uint32_t CN, int32_t Cine, uint32_t Sel, void* pVal);
/* Writes one cine parameter by cine selector; the value is read back into pVal. */
QVAPI ErrCode QvCineSet(uint32_t CN, int32_t Cine, uint32_t Sel, void* pVal);

/* Camera variables and commands by name (network cameras; other kinds
 * answer 100 and leave the value alone). Text must hold QV_SEL_TEXT_SIZE
 * bytes. QvSendC refuses a command holding CR or LF with 114 (it would
 * send a second command); Response gets at most Size bytes. */
QVAPI ErrCode QvGetS(uint32_t CN, const char* Name, char* Text);
QVAPI ErrCode QvGetI(uint32_t CN, const char* Name, int32_t* Value);
QVAPI ErrCode QvGetD(uint32_t CN, const char* Name, double* Value);
QVAPI ErrCode QvSetS(uint32_t CN, const char* Name, const char* Text);
QVAPI ErrCode QvSetI(uint32_t CN, const char* Name, int32_t* Value);
QVAPI ErrCode QvSetD(uint32_t CN, const char* Name, double* Value);
QVAPI ErrCode QvSendC(uint32_t CN, const char* Command, char* Response, uint32_t Size);
/* ==== end of the selector interface ==== */

QV_END_DECLS

#endif
