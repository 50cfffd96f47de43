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

/* ==== Versioned parameter structures ====
 *
 * Each structure grew with the interface versions. The library copies only
 * as many bytes of a client's structure as the version the client declared
 * at registration knows (QvfCallerSize_AP, _IP, _CO, _FP), so a client of
 * any version may pass the structure it was built with. */

#ifdef __cplusplus
#define QV_LAYOUT_CHECK(cond) static_assert(cond, #cond)
#else
#define QV_LAYOUT_CHECK(cond) _Static_assert(cond, #cond)
#endif

/* Acquisition parameters of one cine, 4,736 bytes. Bytes a version knows:
 * 551: 40, 578: 116, 607: 280, 614: 284, 624: 288, 649: 304, 658: 308,
 * 661: 312, 664: 4,664, 701: 4,728, from 751: 4,736. A set from a client
 * whose structure is shorter keeps the cine's current values of the fields
 * it cannot hold (its Decimation 1 and its FrameRateExact the FrameRate
 * when it has neither). */
typedef struct AcquiParams {
    uint32_t Width, Height;     /* image size */
    uint32_t FrameRate;         /* whole frames/s: FrameRateExact rounded */
    uint32_t Exposure;          /* ns */
    uint32_t EDRExposure;       /* extended-dynamic-range exposure, ns */
    uint32_t FrameDelay;        /* ns */
    uint32_t PTFrames;          /* post-trigger frames */
    uint32_t ImCount;           /* images the cine holds */
    uint32_t SyncImaging;       /* synchronisation mode */
    uint32_t AutoExposure;      /* bit 0 on, bit 1 locked, bits 2+ the mode */
    uint32_t AutoExpLevel;      /* 0-255, 38 the middle of the compensation scale */
    uint32_t AutoExpParam;
    uint32_t AutoExpRect[4];    /* left, top, right, bottom */
    uint32_t Recorded;          /* 1: the cine holds a recording */
    Time64 TrigTime;            /* trigger time */
    uint32_t RecordedCount;     /* frames recorded */
    int32_t FirstIm;            /* first image, negative before the trigger */
    uint32_t FRPSteps;          /* steps of the frame-rate profile */
    uint32_t FRPImgNr[16];      /* image where each step begins (578 knows 7) */
    uint32_t FRPRate[16];
    uint32_t FRPExp[16];
    uint32_t Decimation;        /* 1-16 */
    uint32_t BitDepth;          /* bits per pixel of the recording */
    uint32_t RedGain, GreenGain, BlueGain, Gain; /* 1/1024, 1024 = unity */
    uint32_t ShutterOff;
    uint32_t CFA;               /* colour filter code, 0 monochrome */
    char Name[256];             /* cine name */
    char Description[4096];     /* cine comment */
    uint32_t FRPTable4[16];
    double FrameRateExact;      /* frames/s */
} AcquiParams;

QV_LAYOUT_CHECK(offsetof(AcquiParams, AutoExpLevel) == 40);
QV_LAYOUT_CHECK(offsetof(AcquiParams, TrigTime) == 68);
QV_LAYOUT_CHECK(offsetof(AcquiParams, FRPImgNr) + 7 * 4 == 116);
QV_LAYOUT_CHECK(offsetof(AcquiParams, Decimation) == 280);
QV_LAYOUT_CHECK(offsetof(AcquiParams, BitDepth) == 284);
QV_LAYOUT_CHECK(offsetof(AcquiParams, RedGain) == 288);
QV_LAYOUT_CHECK(offsetof(AcquiParams, ShutterOff) == 304);
QV_LAYOUT_CHECK(offsetof(AcquiParams, CFA) == 308);
QV_LAYOUT_CHECK(offsetof(AcquiParams, Name) == 312);
QV_LAYOUT_CHECK(offsetof(AcquiParams, Description) == 568);
QV_LAYOUT_CHECK(offsetof(AcquiParams, FRPTable4) == 4664);
QV_LAYOUT_CHECK(offsetof(AcquiParams, FrameRateExact) == 4728);
QV_LAYOUT_CHECK(sizeof(AcquiParams) == 4736);

/* Image parameters of a cine, 64 bytes; a client of version 578 knows the
 * first 32 (the eight floats), from 587 all 64. The x1024 fields are the
 * value times 1,024 rounded to the nearest integer. Spare is neither read
 * nor filled (it comes back 0).
 *
 * Clients of versions 551-553 pass instead nine int32_t (36 bytes) whose
 * fourth, fifth and sixth are red, green and blue gains in percent
 * (-100..100); the library turns them into the white balance. */
typedef struct ImParams {
    float WbRed, WbBlue;        /* white balance of red and blue against green */
    float Spare[6];
    int32_t Offset;             /* brightness x1024 */
    int32_t Gain;               /* contrast x1024 */
    float Gamma;
    int32_t Sat;                /* saturation x1024 */
    int32_t RPed, GPed, BPed;   /* pedestals x1024 */
    int32_t Hue;                /* degrees */
} ImParams;

QV_LAYOUT_CHECK(offsetof(ImParams, Offset) == 32);
QV_LAYOUT_CHECK(offsetof(ImParams, Hue) == 60);
QV_LAYOUT_CHECK(sizeof(ImParams) == 64);

/* Camera-wide options, 115 uint32_t fields (460 bytes), reachable by name
 * or by number through field[]. Bytes a version knows: 578: 44, 590: 60,
 * 605: 408, 614: 420, 617: 424, 638: 436, 641: 440, 644: 444, 648: 448,
 * 654: 452, from 702: 460. A set from a client whose structure is shorter
 * keeps the camera's current values of the fields it cannot hold. */
typedef struct CameraOptions {
    union {
        struct {
            uint32_t OSD;            /*   0 on-screen display detail */
            uint32_t VideoSys;       /*   1 video system code */
            uint32_t ModIRIG;        /*   2 IRIG input modulated */
            uint32_t RisingEdge;     /*   3 trigger polarity */
            uint32_t FilterTime;     /*   4 trigger filter */
            uint32_t MemGate;        /*   5 memory gate enabled */
            uint32_t StartInRec;     /*   6 start recording after acquisition */
            uint32_t Color;          /*   7 video output in colour */
            uint32_t TestImage;      /*   8 test image on the video output */
            uint32_t OSDColors[8];   /*   9 background, waiting, triggered, custom,
                                      *     pre-trigger, identity, acquisition, status */
            uint32_t OSDOpaque;      /*  17 opaque display background */
            uint32_t Left, Top, Bottom; /* 18 display margins */
            uint32_t ImageX, ImageY; /*  21 image position on the video output */
            uint32_t AutoSaveNVM;    /*  23 save to non-volatile memory after recording */
            uint32_t File;           /*  24 save to a file after recording */
            uint32_t Play;           /*  25 play after recording */
            uint32_t Capture;        /*  26 restart acquisition after recording */
            char FileName[260];      /*  27-91 the automatic file name */
            uint32_t SaveRngFirst;   /*  92 first image of the automatic save */
            uint32_t SaveRngCount;   /*  93 images of the automatic save */
            uint32_t LongReady;      /*  94 long ready signal */
            uint32_t RealTimeOutput; /*  95 */
            uint32_t RangeData;      /*  96 range-data bytes per image */
            uint32_t SourceCamSer;   /*  97 serial of the J4 source camera */
            uint32_t SliceNr;        /*  98 J4 slice position */
            uint32_t SliceCnt;       /*  99 J4 slice count */
            uint32_t AutoTrigProfile; /* 100 auto-trigger profile of the cines */
            uint32_t UTDisplay;      /* 101 time stamps shown in UTC */
            uint32_t AutoFormat;     /* 102 file format of the automatic save */
            uint32_t SourceCamVer;   /* 103 version of the J4 source camera */
            uint32_t RAMBitDepth;    /* 104 memory bit depth */
            uint32_t Tone;           /* 105 tone curve of the video output */
            uint32_t Zoom;           /* 106 video zoom */
            uint32_t PanX, PanY;     /* 107 video pan */
            uint32_t Loops;          /* 109 playback loops */
            uint32_t OSDOff;         /* 110 display switched off */
            uint32_t MagRunStop;     /* 111 magazine run/stop mode */
            uint32_t Aux1Mode;       /* 112 mode of aux port 1 */
            uint32_t PanOffsetX, PanOffsetY; /* 113 video pan offsets */
        };
        uint32_t field[115];
    };
} CameraOptions;

QV_LAYOUT_CHECK(offsetof(CameraOptions, OSDOpaque) == 4 * 17);
QV_LAYOUT_CHECK(offsetof(CameraOptions, FileName) == 4 * 27);
QV_LAYOUT_CHECK(offsetof(CameraOptions, SaveRngFirst) == 4 * 92);
QV_LAYOUT_CHECK(offsetof(CameraOptions, UTDisplay) == 4 * 101);
QV_LAYOUT_CHECK(offsetof(CameraOptions, RAMBitDepth) == 4 * 104);
QV_LAYOUT_CHECK(offsetof(CameraOptions, PanOffsetY) == 4 * 114);
QV_LAYOUT_CHECK(sizeof(CameraOptions) == 460);

/* Factory parameters, 20 uint32_t fields (80 bytes), by name or by number
 * through field[]. Bytes a version knows: 578: 64 (fields 0-15), 605: 68
 * (16), 607: 76 (17, 18), from 631: 80 (19). A set from a client whose
 * structure is shorter writes nothing of the fields it cannot hold. No
 * layout holds a minimum exposure in microseconds: MinExposure, the only
 * one, is in nanoseconds for every version that has it. */
typedef struct FactoryParams {
    union {
        struct {
            uint32_t Serial;         /*  0 serial number, factory form */
            uint32_t CFA;            /*  1 colour filter code; on a multi-head camera the
                                      *    low byte, bit 31-h set for a monochrome head h */
            uint32_t MemCode;        /*  2 memory code */
            uint32_t FactoryWord3;   /*  3 */
            uint32_t IsochSpeed;     /*  4 FireWire isochronous speed */
            uint32_t IsochPayload;   /*  5 FireWire isochronous payload, bytes */
            uint32_t AsyncBlockSize; /*  6 FireWire asynchronous block size, bytes */
            uint32_t FactoryWord7;   /*  7 */
            uint32_t Use16Bit;       /*  8 more than 8 bits per pixel allowed */
            uint32_t IPAddrInUse;    /*  9 IPv4 address in use (read only) */
            uint32_t IPAddr;         /* 10 IPv4 address, first octet in the top byte */
            uint32_t Netmask;        /* 11 */
            uint32_t Broadcast;      /* 12 */
            uint32_t Gateway;        /* 13 */
            uint32_t HeadSerial[4];  /* 14 serials of heads 0-3, 0 none */
            uint32_t SensorCode;     /* 18 */
            uint32_t MinExposure;    /* 19 minimum exposure, ns */
        };
        uint32_t field[20];
    };
} FactoryParams;

QV_LAYOUT_CHECK(offsetof(FactoryParams, IPAddr) == 4 * 10);
QV_LAYOUT_CHECK(offsetof(FactoryParams, HeadSerial) == 4 * 14);
QV_LAYOUT_CHECK(offsetof(FactoryParams, MinExposure) == 4 * 19);
QV_LAYOUT_CHECK(sizeof(FactoryParams) == 80);

/* The structures by camera number. Each copies in (sets) and back out as
 * many bytes as the client's version knows, never more; a null structure
 * skips the copies. The sets of AcquiParams, CameraOptions and FactoryParams
 * copy the values as the library used them back into the caller's
 * structure, also after a failure; the ImParams sets copy nothing back.
 * bitmapInfoHeader (may be null) receives the cine's bitmap-info header,
 * 40 bytes, followed by its grey palette of 256 four-byte entries: it must
 * hold QV_BITMAP_INFO_SIZE bytes.
 * Cines: -2 the default cine, -1 the live cine, 0 the preview, 1.. the
 * partitions, QvFirstFlashCine() and up the cines in non-volatile memory.
 * Results: 0; 100 a simulated camera; -292 camera number out of range;
 * -200 a null ImParams; the codes of the camera exchanges. */
#define QV_BITMAP_INFO_SIZE 1064
QVAPI ErrCode QvGetCineParams(uint32_t CN, int32_t cine, AcquiParams* ap, void* bitmapInfoHeader);
QVAPI ErrCode QvSetCineParams(uint32_t CN, int32_t cine, AcquiParams* ap);
/* Sets the default cine, then the preview cine and cine 1 where they are
 * free (a cine being recorded takes the values into the library's copy
 * only; a stored cine 1 keeps its own). */
QVAPI ErrCode QvSetSingleCineParams(uint32_t CN, AcquiParams* ap);
/* The preview cine's and cine 1's parameters. */
QVAPI ErrCode QvGetAcquisitionParameters(uint32_t CN, AcquiParams* ap, void* bitmapInfoHeader);
QVAPI ErrCode QvGetCineParameters(uint32_t CN, AcquiParams* ap, void* bitmapInfoHeader);
QVAPI ErrCode QvSetAcquisitionParameters(uint32_t CN, AcquiParams* ap);
/* The live cine's image parameters. A client that declared no version may
 * pass either ImParams form: nine integers each within -100..100 are taken
 * for the older form (and fix the version at 553), anything else for
 * ImParams (the version the sizes follow becomes 587). */
QVAPI ErrCode QvGetImageParameters(uint32_t CN, ImParams* ip);
QVAPI ErrCode QvSetImageParameters(uint32_t CN, ImParams* ip);
QVAPI ErrCode QvGetCineImageParameters(uint32_t CN, int32_t cine, ImParams* ip);
QVAPI ErrCode QvSetCineImageParameters(uint32_t CN, int32_t cine, ImParams* ip);
QVAPI ErrCode QvGetCameraOptions(uint32_t CN, CameraOptions* options);
QVAPI ErrCode QvSetCameraOptions(uint32_t CN, CameraOptions* options);
QVAPI ErrCode QvfGetFactoryParameters(uint32_t CN, FactoryParams* fp);
QVAPI ErrCode QvfSetFactoryParameters(uint32_t CN, FactoryParams* fp);

/* The first cine number of the cines kept in non-volatile memory: 101 for
 * clients below version 769, 1001 from 769 on. */
QVAPI uint32_t QvFirstFlashCine(void);
/* The number of cines every cine array the library fills holds: 16 for
 * clients below version 640, 64 below 769, else the camera's largest cine
 * count (at most 512; 1 for a camera number of 63 or more). */
QVAPI uint32_t QvMaxCineCnt(uint32_t CN);
/* Images the active partition holds; 0 when it cannot be read. */
QVAPI uint32_t QvfActiveCineCapacity(uint32_t CN);
/* The exposure-value compensation of an auto-exposure level (0-255, 38 the
 * middle): level 0 gives -10.0, any other log2(level / 38). */
QVAPI float QvfV1ToV2AE(uint32_t level);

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
/* Writes the sensor voltages of a HardAdj block to the camera. */
QVAPI ErrCode QvfSetFactoryVoltages(uint32_t CN, const struct HardAdj* hardAdj);
/* Serial forms: camera versions 4-6 carry the serial on the wire and in the
 * Setup as the factory serial + 0x58000 (0 stays 0); for every other model
 * both forms are the same. A serial below 0x58000 given to
 * QvfOuiToFactorySerial is no OUI serial and comes back unchanged. */
QVAPI uint32_t QvfFactoryToOuiSerial(uint32_t serial, uint32_t camVer);
QVAPI uint32_t QvfOuiToFactorySerial(uint32_t serial, uint32_t camVer);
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

/* One cine parameter by cine selector (Cine as for QvGetCineParams). The
 * caller's buffer must hold the selector's value form, and the library
 * never writes more:
 *   4 bytes            a uint32_t, int32_t or float by selector (most of them;
 *                      5101-5112 are the image-processing floats)
 *   8 bytes            4109 trigger time (Time64); 4110 trigger time code:
 *                      frames, seconds, minutes, hours as packed BCD digits
 *                      in bytes 0-3, the rest 0; 5100 red and blue white
 *                      balance against green (two float); 5131 width and
 *                      height (two int32_t)
 *   12 bytes           5149 gamma, red gamma, blue gamma (three float)
 *   24 bytes           5150 red, green, blue gains (three double)
 *   text               NUL-terminated, at most QV_SEL_TEXT_SIZE bytes
 *                      (4098, 4105, 4113, 4114, 4120, 5004-5007, 5132),
 *                      QV_CINE_FILTER_TEXT_SIZE (5122) or
 *                      QV_CINE_COMMENT_SIZE (4210)
 *   516 bytes          5113 tone curve: uint32_t point count, 64 float
 *                      (x, y pairs), 256-character name
 *   292 bytes          5008-5011, 5114, 5116 colour matrix: nine float row
 *                      by row, then a 256-character name
 * Texts a caller passes are taken up to their NUL or the size above.
 * Results: 0; 100 a simulated camera (its value taken or given); 114 a
 * selector the call does not handle, a value that cannot be converted or
 * written, or a cine key that cannot be built; 136 the camera or its
 * firmware lacks the selector's form (also 5113 and 5114 with a curve or
 * matrix number outside 1-4); -200 a null buffer; -292 camera number out
 * of range; -293 no such cine; the codes of the camera exchanges.
 * QvCineSet reads the value back into pVal. */
#define QV_CINE_COMMENT_SIZE 4096
#define QV_CINE_FILTER_TEXT_SIZE 1024
QVAPI ErrCode QvCineGet(uint32_t CN, int32_t Cine, uint32_t Sel, void* pVal);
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
