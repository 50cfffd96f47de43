// The selector tables, in the order the selectors are numbered. Each row
// names what answers a range of selectors for one interface kind and one
// direction; the generic executors of each handler run the regular rows.
#include "params/selector_tables.h"

#include "core/camera_record.h"
#include "diag/debug_log.h"
#include "params/models.h"
#include "params/selectors.h"
#include "params/eth_selectors_read.h"
#include "params/eth_selectors_write.h"
#include "params/sensor_mode.h"

namespace {

using A = SelAct;
using F = SelForm;
using G = FwGate;
using M = ModelGate;
using C = CapTest;
using V = SelConv;
using I = SelInit;

// ---- network cameras, reading -------------------------------------------------

constexpr SelRow kEthGetParams[] = {
    {.lo = 1025, .hi = 1027, .act = A::Feature, .vars = {"shtr", "bref", "blk4"}},
    {.lo = 1028, .hi = 1028, .act = A::Handler, .fwGate = G::From, .fw = 501, .fn = IpSensorTemperature},
    {.lo = 1029, .hi = 1030, .act = A::ReadInt, .vars = {"info.camtemp", "info.tepow"}, .fwGate = G::From, .fw = 501},
    {.lo = 1031, .hi = 1032, .act = A::ReadInt, .vars = {"cam.tsetsns", "cam.tsetcam"},
     .oldVars = {"hw.tsetsns", "hw.tsetcam"}, .fwGate = G::From, .fw = 501},
    {.lo = 1033, .hi = 1033, .act = A::Handler, .init = I::MinusOne, .fn = IpPlayCine},
    {.lo = 1034, .hi = 1034, .act = A::Handler, .fn = IpPlaySpeed},
    {.lo = 1035, .hi = 1035, .act = A::ReadInt, .vars = {"video.output"}, .fwGate = G::From, .fw = 581},
    {.lo = 1036, .hi = 1036, .act = A::ReadInt, .vars = {"cam.dark"}, .oldVars = {"hw.dark"}, .fwGate = G::From,
     .fw = 568},
    {.lo = 1040, .hi = 1040, .act = A::Feature, .vars = {"atrig"}},
    {.lo = 1041, .hi = 1044, .act = A::ReadInt,
     .vars = {"auto.trigger.threshold", "auto.trigger.area", "auto.trigger.speed", "auto.trigger.mode"},
     .fwGate = G::From, .fw = 598},
    {.lo = 1045, .hi = 1045, .act = A::Handler, .form = F::Rect, .fwGate = G::From, .fw = 598, .fn = IpAutoTrigRect},
    {.lo = 1046, .hi = 1046, .act = A::ReadInt, .vars = {"auto.progress"}},
    {.lo = 1047, .hi = 1047, .act = A::ReadInt, .vars = {"auto.bref"}, .fwGate = G::From, .fw = 607},
    {.lo = 1050, .hi = 1050, .act = A::ReadInt, .vars = {"cf.able"}, .fwGate = G::FromElseZero, .fw = 485},
    {.lo = 1051, .hi = 1051, .act = A::Handler, .fn = IpCardHasCapacity},
    {.lo = 1052, .hi = 1053, .act = A::ReadInt64, .vars = {"cf.size", "cf.free"}, .oldVars = {"cf.sizeK", "cf.freeK"},
     .fwGate = G::From, .fw = 485, .conv = V::CapU32},
    {.lo = 1054, .hi = 1054, .act = A::ReadInt, .vars = {"cf.error"}, .fwGate = G::From, .fw = 485},
    {.lo = 1055, .hi = 1058, .act = A::ReadString, .form = F::Text,
     .vars = {"eth.ip", "eth.netmask", "eth.broadcast", "eth.gateway"}},
    {.lo = 1059, .hi = 1059, .act = A::Status, .status = qv::kWriteOnly},
    {.lo = 1060, .hi = 1060, .act = A::ReadDouble, .form = F::F64, .vars = {"meta.fstop"}, .fwGate = G::From,
     .fw = 656, .init = I::F64One},
    {.lo = 1061, .hi = 1061, .act = A::Handler, .form = F::F64Pair, .fwGate = G::From, .fw = 656,
     .init = I::LensRange, .fn = IpLensRange},
    {.lo = 1062, .hi = 1062, .act = A::ReadString, .form = F::Text, .vars = {"meta.lens"}, .fwGate = G::From,
     .fw = 656},
    {.lo = 1063, .hi = 1064, .act = A::Handler, .fwGate = G::From, .fw = 656, .fn = IpFocusState},
    {.lo = 1065, .hi = 1065, .act = A::ReadInt, .vars = {"video.genlock"}, .fwGate = G::From, .fw = 561},
    {.lo = 1066, .hi = 1066, .act = A::Handler, .form = F::Text, .fwGate = G::From, .fw = 561, .fn = IpGenlockStatus},
    {.lo = 1067, .hi = 1067, .act = A::Handler, .form = F::F32, .fn = IpSensorGain},
    {.lo = 1068, .hi = 1068, .act = A::ReadInt, .vars = {"hw.reslong"}, .capSel = 8198, .capTest = C::NonZero,
     .joinNested = true},
    {.lo = 1069, .hi = 1069, .act = A::Handler, .form = F::Text, .fn = IpModelName},
    {.lo = 1070, .hi = 1070, .act = A::Handler, .form = F::Text, .fn = CameraAddressText},
    {.lo = 1071, .hi = 1071, .act = A::Handler, .fn = MaxCineCountAnswer},
    {.lo = 1072, .hi = 1072, .act = A::Handler, .fn = IpAux1ModeOld},
    {.lo = 1073, .hi = 1073, .act = A::ReadUint, .vars = {"cam.tcmode"}, .fwGate = G::FromElseZero, .fw = 706},
    {.lo = 1074, .hi = 1074, .act = A::ReadUint, .vars = {"cam.quiet"}, .capSel = 8214, .capTest = C::IsOne,
     .joinNested = true, .capQuiet = true},
    {.lo = 1075, .hi = 1075, .act = A::Handler, .fn = IpBaseEI},
    {.lo = 1076, .hi = 1076, .act = A::ReadUint, .vars = {"video.vfmode"}, .capSel = 9006, .capTest = C::NonZero},
    {.lo = 1077, .hi = 1077, .act = A::ReadFloat, .form = F::F32, .vars = {"video.widescreen"}, .capSel = 8217,
     .capTest = C::NonZero},
    {.lo = 1078, .hi = 1078, .act = A::ReadUint, .vars = {"audio.enable"}, .capSel = 8218, .capTest = C::NonZero},
    {.lo = 1081, .hi = 1081, .act = A::ReadUint, .vars = {"cam.trigpol"}},
    {.lo = 1082, .hi = 1082, .act = A::ReadDouble, .form = F::F64, .vars = {"cam.trigfilt"},
     .conv = V::MicrosToSeconds},
    {.lo = 1083, .hi = 1083, .act = A::ReadDouble, .form = F::F64, .vars = {"cam.trigdelay"}, .capSel = 1080,
     .capTest = C::AboveZero, .conv = V::MicrosToSeconds},
    {.lo = 1085, .hi = 1085, .act = A::Handler, .fn = IpHeadSerial},
    {.lo = 1086, .hi = 1086, .act = A::Handler, .form = F::I32Pair, .fn = IpSysmonTemps},
    {.lo = 1087, .hi = 1087, .act = A::Handler, .form = F::Text, .fn = IpModeNames},
    {.lo = 1088, .hi = 1088, .act = A::Handler, .fn = SensorModeAnswer},
    {.lo = 1090, .hi = 1090, .act = A::Handler, .capSel = 8225, .capTest = C::AboveZero, .fn = IpTonePreset},
    {.lo = 1091, .hi = 1091, .act = A::Handler, .form = F::EiList, .capSel = 8225, .capTest = C::AboveZero,
     .fn = IpEiPresets},
    {.lo = 1093, .hi = 1095, .act = A::ReadString, .form = F::Text,
     .vars = {"eth.xip", "eth.xnetmask", "eth.xbroadcast"}, .capSel = 8227, .capTest = C::IsOne, .joinNested = true},
    {.lo = 1096, .hi = 1096, .act = A::Handler, .form = F::Text, .fn = IpInterfaceAddress},
    {.lo = 1100, .hi = 1100, .act = A::Handler, .capSel = 8224, .capTest = C::AboveZero, .fn = IpBatteryOn},
    {.lo = 1101, .hi = 1101, .act = A::Handler, .capSel = 8224, .capTest = C::AboveZero, .fn = IpWaitToRecord},
    {.lo = 1102, .hi = 1102, .act = A::Handler, .capSel = 8224, .capTest = C::AboveZero, .fn = IpPreviewRun},
    {.lo = 1103, .hi = 1103, .act = A::ReadInt, .vars = {"cam.wtrruntime"}},
    {.lo = 1104, .hi = 1104, .act = A::ReadDouble, .form = F::F64, .vars = {"info.vbatt"}},
    {.lo = 1105, .hi = 1110, .act = A::ReadInt,
     .vars = {"info.battstate", "cam.battmode", "cam.armdelay", "cam.prvruntime", "cam.poffdelay", "cam.readygate"}},
    {.lo = 1120, .hi = 1121, .act = A::ReadInt, .vars = {"info.uptime", "info.startups"}, .init = I::MinusOne},
    {.lo = 1130, .hi = 1130, .act = A::ReadUint, .vars = {"cam.occdis"}, .capSel = 8228, .capTest = C::NonZero,
     .conv = V::IsZero, .init = I::One},
    {.lo = 1136, .hi = 1136, .act = A::ReadUint, .vars = {"video.pamode"}, .capSel = 8229, .capTest = C::NonZero},
};

// Second part of kEthGet, selectors 1900 to 3011. Selectors 1900 and 1901 read the same variables
// behind the same firmware gate as 1052 and 1053 in kEthGetParams and differ in the conversion
// alone, KibiCapU32 against CapU32, so a change of the names belongs in both rows. A row with
// several names lists one for each selector of its range, so widening such a range means adding a
// name as well. The capSel of 3007 is 8214, whose own row stands in kEthGetFlags.
constexpr SelRow kEthGetStorageMisc[] = {
    {.lo = 1900, .hi = 1901, .act = A::ReadInt64, .vars = {"cf.size", "cf.free"}, .oldVars = {"cf.sizeK", "cf.freeK"},
     .fwGate = G::From, .fw = 485, .conv = V::KibiCapU32},
    {.lo = 2000, .hi = 2000, .act = A::Handler, .fn = TenGigPathAnswer},
    {.lo = 2001, .hi = 2001, .act = A::Qv16Flag},
    {.lo = 2002, .hi = 2002, .act = A::Handler, .fn = IpAutoExpNoLock},
    {.lo = 3000, .hi = 3000, .act = A::Handler, .fn = PlatformAnswer},
    {.lo = 3001, .hi = 3001, .act = A::Handler, .fn = UnityGainAnswer},
    {.lo = 3003, .hi = 3003, .act = A::ReadInt, .vars = {"auto.flashsave"}},
    {.lo = 3004, .hi = 3004, .act = A::ReadString, .form = F::Text, .vars = {"hw.colorcal"}, .model = M::Qv16Else136},
    {.lo = 3005, .hi = 3005, .act = A::Handler, .fn = IpMemBpp},
    {.lo = 3006, .hi = 3006, .act = A::Handler, .fn = IpRangeData},
    {.lo = 3007, .hi = 3007, .act = A::ReadInt, .vars = {"hw.limittemp"}, .capSel = 8214, .capTest = C::IsOne,
     .joinNested = true, .capQuiet = true},
    {.lo = 3008, .hi = 3010, .act = A::Handler, .fn = IpAuxPortMode},
    {.lo = 3011, .hi = 3011, .act = A::Handler, .init = I::P10, .fn = IpMagFormat},
};

// Third part of kEthGet, selectors 8000 to 9024. Other rows name selectors of this part as their
// capSel, for reading and for writing: 8214 for 1074 and 3007, 8224 for 1100 to 1102, 8225 for
// 1090, 8227 for 1093 to 1095. Before changing how one of these flags is answered, look up the
// rows that test it. 8228 and 8229 probe the very variables that 1130 and 1136 read. 9017 and 9018
// interrupt the run of LiveSelFlagAnswer, so 9019 needs a row of its own.
constexpr SelRow kEthGetFlags[] = {
    {.lo = 8000, .hi = 8000, .act = A::Qv16Flag},
    {.lo = 8001, .hi = 8001, .act = A::FwFlag, .fwGate = G::From, .fw = 428},
    {.lo = 8002, .hi = 8002, .act = A::Handler, .fn = ModelFlagAnswer<QvfIsVamo>},
    {.lo = 8003, .hi = 8003, .act = A::Handler, .fn = ModelFlagAnswer<SupportsSelector8003>},
    {.lo = 8004, .hi = 8004, .act = A::Handler, .fn = DataTimeOutAnswer},
    {.lo = 8006, .hi = 8006, .act = A::Feature, .vars = {"xwifi"}},
    {.lo = 8193, .hi = 8194, .act = A::CamVerList},
    {.lo = 8195, .hi = 8195, .act = A::Handler, .fn = IpGenlock},
    {.lo = 8196, .hi = 8196, .act = A::Handler, .fn = IpEdr},
    {.lo = 8197, .hi = 8197, .act = A::Handler, .fn = IpAutoExposure},
    {.lo = 8198, .hi = 8198, .act = A::Handler, .fn = IpLongResRegister},
    {.lo = 8199, .hi = 8199, .act = A::Feature, .vars = {"burst"}},
    {.lo = 8200, .hi = 8200, .act = A::Handler, .fn = IpNot135},
    {.lo = 8201, .hi = 8201, .act = A::Handler, .fn = IpDualVideo},
    {.lo = 8202, .hi = 8202, .act = A::CamVerList},
    {.lo = 8203, .hi = 8203, .act = A::Feature, .vars = {"v444"}},
    {.lo = 8204, .hi = 8204, .act = A::CamVerList},
    {.lo = 8205, .hi = 8205, .act = A::Handler, .fn = IpRampByModel},
    {.lo = 8206, .hi = 8206, .act = A::Handler, .fn = ModelFlagAnswer<QvfCameraDoesCalibration>},
    {.lo = 8207, .hi = 8207, .act = A::Handler, .fn = IpRamp},
    {.lo = 8208, .hi = 8208, .act = A::Handler, .form = F::VideoList, .fn = IpVideoSystems},
    {.lo = 8209, .hi = 8209, .act = A::CamVerList},
    {.lo = 8210, .hi = 8210, .act = A::Handler, .form = F::ModeList, .fn = Aux1ModeListAnswer},
    {.lo = 8211, .hi = 8211, .act = A::CamVerList},
    {.lo = 8212, .hi = 8212, .act = A::Handler, .fn = IpVsync},
    {.lo = 8213, .hi = 8213, .act = A::Handler, .fn = IpTimeCodeCapable},
    {.lo = 8214, .hi = 8214, .act = A::Feature, .vars = {"quiet"}, .model = M::Qv16ElseZero},
    {.lo = 8215, .hi = 8215, .act = A::Handler, .fn = NeitherAuxAnswer},
    {.lo = 8216, .hi = 8217, .act = A::Feature, .vars = {"v4k", "wide"}},
    {.lo = 8218, .hi = 8218, .act = A::Feature, .vars = {"audio"}, .model = M::Qv16ElseZero},
    {.lo = 8219, .hi = 8219, .act = A::Handler, .fn = IpProRes},
    {.lo = 8220, .hi = 8220, .act = A::Feature, .vars = {"v3g"}},
    {.lo = 8222, .hi = 8222, .act = A::Feature, .vars = {"tsync"}},
    {.lo = 8223, .hi = 8223, .act = A::Handler, .fn = IpSensorModes},
    {.lo = 8224, .hi = 8224, .act = A::Handler, .fn = IpBattery},
    {.lo = 8225, .hi = 8225, .act = A::Handler, .fn = IpTonePresets},
    {.lo = 8226, .hi = 8227, .act = A::Feature, .vars = {"hvtrig", "ximg"}, .model = M::Qv16ElseZero},
    {.lo = 8228, .hi = 8229, .act = A::Probe, .vars = {"cam.occdis", "video.pamode"}, .model = M::Qv16ElseZero},
    {.lo = 9000, .hi = 9000, .act = A::Handler, .fn = CalibInCameraAnswer},
    {.lo = 9001, .hi = 9001, .act = A::Handler, .fn = IpRampOlderModels},
    {.lo = 9002, .hi = 9002, .act = A::CamVerList},
    {.lo = 9003, .hi = 9003, .act = A::Handler, .form = F::Text, .fn = IpImageFormats},
    {.lo = 9004, .hi = 9004, .act = A::Handler, .fn = IpToeSupported},
    {.lo = 9005, .hi = 9005, .act = A::Feature, .vars = {"log"}},
    {.lo = 9006, .hi = 9006, .act = A::Qv16Flag},
    {.lo = 9007, .hi = 9007, .act = A::Handler, .fn = IpWhiteBalanceLive},
    {.lo = 9008, .hi = 9016, .act = A::Handler, .fn = LiveSelFlagAnswer},
    {.lo = 9017, .hi = 9017, .act = A::Handler, .fn = LiveToneCurveFlag},
    {.lo = 9018, .hi = 9018, .act = A::FwFlag, .fwGate = G::From, .fw = 428},
    {.lo = 9019, .hi = 9019, .act = A::Handler, .fn = LiveSelFlagAnswer},
    {.lo = 9020, .hi = 9023, .act = A::Handler, .form = F::ModeList, .fn = IpModeLists},
    {.lo = 9024, .hi = 9024, .act = A::Feature, .vars = {"triglatch"}},
};

// ---- network cameras, writing ---------------------------------------------------

constexpr SelRow kEthSetParams[] = {
    {.lo = 1025, .hi = 1027, .act = A::Status, .status = qv::kReadOnly},
    {.lo = 1031, .hi = 1032, .act = A::WriteInt, .vars = {"cam.tsetsns", "cam.tsetcam"},
     .oldVars = {"hw.tsetsns", "hw.tsetcam"}, .fwGate = G::From, .fw = 501},
    {.lo = 1035, .hi = 1035, .act = A::WriteInt, .vars = {"video.output"}, .fwGate = G::From, .fw = 581},
    {.lo = 1036, .hi = 1036, .act = A::WriteInt, .vars = {"cam.dark"}, .oldVars = {"hw.dark"}, .fwGate = G::From,
     .fw = 568},
    {.lo = 1040, .hi = 1040, .act = A::Status, .status = qv::kReadOnly},
    {.lo = 1041, .hi = 1044, .act = A::WriteInt,
     .vars = {"auto.trigger.threshold", "auto.trigger.area", "auto.trigger.speed", "auto.trigger.mode"},
     .fwGate = G::From, .fw = 598},
    {.lo = 1045, .hi = 1045, .act = A::Handler, .form = F::Rect, .fwGate = G::From, .fw = 598,
     .fn = IpSetAutoTrigRect},
    {.lo = 1047, .hi = 1047, .act = A::WriteInt, .vars = {"auto.bref"}, .fwGate = G::From, .fw = 607},
    {.lo = 1050, .hi = 1051, .act = A::Status, .status = qv::kReadOnly},
    {.lo = 1055, .hi = 1058, .act = A::WriteString, .form = F::Text,
     .vars = {"eth.ip", "eth.netmask", "eth.broadcast", "eth.gateway"}},
    {.lo = 1059, .hi = 1059, .act = A::Handler, .fwGate = G::From, .fw = 656, .fn = IpSetFocus},
    {.lo = 1060, .hi = 1060, .act = A::Handler, .form = F::F64, .fwGate = G::From, .fw = 656, .fn = IpSetFStop},
    {.lo = 1065, .hi = 1065, .act = A::WriteInt, .vars = {"video.genlock"}, .fwGate = G::From, .fw = 561},
    {.lo = 1067, .hi = 1067, .act = A::Handler, .form = F::F32, .fn = IpSetSensorGain},
    {.lo = 1068, .hi = 1068, .act = A::Handler, .fn = IpSetLongRes},
    {.lo = 1069, .hi = 1071, .act = A::Status, .status = qv::kReadOnly},
    {.lo = 1072, .hi = 1072, .act = A::Handler, .fn = IpSetAux1ModeOld},
    {.lo = 1073, .hi = 1073, .act = A::WriteUint, .vars = {"cam.tcmode"}, .fwGate = G::From, .fw = 706},
    {.lo = 1074, .hi = 1074, .act = A::WriteUint, .vars = {"cam.quiet"}, .capSel = 8214, .capTest = C::IsOne,
     .joinNested = true},
    {.lo = 1075, .hi = 1075, .act = A::Status, .status = qv::kReadOnly},
    {.lo = 1076, .hi = 1076, .act = A::WriteUint, .vars = {"video.vfmode"}, .capSel = 9006, .capTest = C::NonZero},
    {.lo = 1077, .hi = 1077, .act = A::Handler, .form = F::F32, .capSel = 8217, .capTest = C::NonZero,
     .fn = IpSetWidescreen},
    {.lo = 1078, .hi = 1078, .act = A::WriteUint, .vars = {"audio.enable"}, .capSel = 8218, .capTest = C::NonZero},
    {.lo = 1081, .hi = 1081, .act = A::WriteUint, .vars = {"cam.trigpol"}},
    {.lo = 1082, .hi = 1082, .act = A::WriteUint, .form = F::F64, .vars = {"cam.trigfilt"},
     .conv = V::SecondsToMicros},
    {.lo = 1083, .hi = 1083, .act = A::WriteUint, .form = F::F64, .vars = {"cam.trigdelay"}, .capSel = 1080,
     .capTest = C::AboveZero, .conv = V::SecondsToMicros},
    {.lo = 1085, .hi = 1085, .act = A::Handler, .fn = HeadSerialReadOnly},
    {.lo = 1087, .hi = 1087, .act = A::Status, .status = qv::kReadOnly},
    {.lo = 1088, .hi = 1088, .act = A::Handler, .capSel = 8223, .capTest = C::IsOne, .fn = IpSetSensorMode},
    {.lo = 1090, .hi = 1090, .act = A::Handler, .capSel = 8225, .capTest = C::AboveZero, .fn = IpSetTonePreset},
    {.lo = 1091, .hi = 1091, .act = A::Status, .status = qv::kReadOnly},
    {.lo = 1093, .hi = 1095, .act = A::WriteString, .form = F::Text,
     .vars = {"eth.xip", "eth.xnetmask", "eth.xbroadcast"}, .capSel = 8227, .capTest = C::IsOne, .joinNested = true,
     .capQuiet = true},
    {.lo = 1096, .hi = 1096, .act = A::Status, .status = qv::kReadOnly},
    {.lo = 1100, .hi = 1100, .act = A::Handler, .capSel = 8224, .capTest = C::AboveZero, .fn = IpSetBatteryOn},
    {.lo = 1101, .hi = 1101, .act = A::Handler, .capSel = 8224, .capTest = C::AboveZero, .fn = IpSetWaitToRecord},
    {.lo = 1102, .hi = 1102, .act = A::Handler, .capSel = 8224, .capTest = C::AboveZero, .fn = IpSetPreviewRun},
    {.lo = 1103, .hi = 1103, .act = A::WriteInt, .vars = {"cam.wtrruntime"}, .capSel = 8224, .capTest = C::AboveZero},
    {.lo = 1104, .hi = 1105, .act = A::Status, .status = qv::kReadOnly},
    {.lo = 1106, .hi = 1110, .act = A::WriteInt,
     .vars = {"cam.battmode", "cam.armdelay", "cam.prvruntime", "cam.poffdelay", "cam.readygate"}, .capSel = 8224,
     .capTest = C::AboveZero},
    {.lo = 1120, .hi = 1121, .act = A::Status, .status = qv::kReadOnly},
    {.lo = 1130, .hi = 1130, .act = A::Handler, .capSel = 8228, .capTest = C::NonZero, .fn = IpSetOcclusion},
    {.lo = 1136, .hi = 1136, .act = A::WriteUint, .vars = {"video.pamode"}, .capSel = 8229, .capTest = C::NonZero},
};

// Storage and platform selectors no client can set, for every kind.
constexpr SelRow kStorageReadOnly[] = {
    {.lo = 2000, .hi = 2002, .act = A::Status, .status = qv::kReadOnly},
    {.lo = 3000, .hi = 3001, .act = A::Status, .status = qv::kReadOnly},
    {.lo = 3004, .hi = 3004, .act = A::Status, .status = qv::kReadOnly},
};

// Its ranges share no selector with kStorageReadOnly, which follows it in kEthSet; a selector in
// both would be answered from here, since the first match wins. 3003 and 3005 have a row for
// reading but none for writing, so writing them returns kImproperArg and not kReadOnly. 5000 is
// the reverse case: it has a row for writing only, and reading it ends in the fallback of kEthGet.
// The row of 3007 repeats the capability test of the reading row but does not set capQuiet.
constexpr SelRow kEthSetStorageMisc[] = {
    {.lo = 3006, .hi = 3006, .act = A::Handler, .fn = IpSetRangeData},
    {.lo = 3007, .hi = 3007, .act = A::WriteInt, .vars = {"hw.limittemp"}, .capSel = 8214, .capTest = C::IsOne,
     .joinNested = true},
    {.lo = 3008, .hi = 3010, .act = A::Handler, .fn = IpSetAuxPortMode},
    {.lo = 3011, .hi = 3011, .act = A::Handler, .fn = IpSetMagFormat},
    {.lo = 5000, .hi = 5000, .act = A::Handler, .form = F::I32Pair, .fn = IpSetWhiteBalancePoint},
};

// Capability flags no client can set, for every kind.
constexpr SelRow kFlagsReadOnly[] = {
    {.lo = 8000, .hi = 8004, .act = A::Status, .status = qv::kReadOnly},
    {.lo = 8006, .hi = 8006, .act = A::Status, .status = qv::kReadOnly},
    {.lo = 8193, .hi = 8203, .act = A::Status, .status = qv::kReadOnly},
    {.lo = 8206, .hi = 8206, .act = A::Status, .status = qv::kReadOnly},
    {.lo = 8208, .hi = 8210, .act = A::Status, .status = qv::kReadOnly},
    {.lo = 8212, .hi = 8219, .act = A::Status, .status = qv::kReadOnly},
    {.lo = 8222, .hi = 8229, .act = A::Status, .status = qv::kReadOnly},
};

// One range is enough because each selector from 9000 to 9024 has a reading row in kEthGetFlags
// and none has a writing one. 9025 lies outside and gets kImproperArg. To make one of them
// settable, put its row in a part listed earlier in kEthSet or split this range around it.
constexpr SelRow kEthSetLists[] = {
    {.lo = 9000, .hi = 9024, .act = A::Status, .status = qv::kReadOnly},
};

// ---- simulated and FireWire cameras -----------------------------------------------
// Neither kind has a camera to ask, so most of what they answer is the same;
// these rows serve both, and each kind's own rows come below.

constexpr SelRow kFixedGetRows[] = {
    {.lo = 1060, .hi = 1060, .act = A::Handler, .form = F::F64, .fn = FNumberOne},
    {.lo = 1061, .hi = 1061, .act = A::Handler, .form = F::F64Pair, .fn = LensRangeDefault},
    {.lo = 1067, .hi = 1067, .act = A::Handler, .form = F::F32, .fn = HardAdjGainAnswer},
    {.lo = 1069, .hi = 1069, .act = A::Handler, .form = F::Text, .fn = CatalogueModelName},
    {.lo = 1071, .hi = 1071, .act = A::Handler, .fn = MaxCineCountAnswer},
    {.lo = 1075, .hi = 1075, .act = A::Handler, .fn = DefaultBaseEIAnswer},
    {.lo = 3000, .hi = 3000, .act = A::Handler, .fn = PlatformAnswer},
    {.lo = 3001, .hi = 3001, .act = A::Handler, .fn = UnityGainAnswer},
    {.lo = 3005, .hi = 3005, .act = A::Handler, .fn = SetupMemBppAnswer},
    {.lo = 3006, .hi = 3006, .act = A::Handler, .fn = RecordRangeDataAnswer},
    {.lo = 5000, .hi = 5000, .act = A::Status, .status = qv::kImproperArg},
    {.lo = 8002, .hi = 8002, .act = A::Handler, .fn = ModelFlagAnswer<QvfIsVamo>},
    {.lo = 8003, .hi = 8003, .act = A::Handler, .fn = ModelFlagAnswer<SupportsSelector8003>},
    {.lo = 8004, .hi = 8004, .act = A::Handler, .fn = DataTimeOutAnswer},
    {.lo = 8006, .hi = 8006, .act = A::Fixed, .fixed = 0},
    {.lo = 8193, .hi = 8195, .act = A::CamVerList},
    {.lo = 8196, .hi = 8196, .act = A::Handler, .fn = EdrFromLongRes},
    {.lo = 8202, .hi = 8202, .act = A::CamVerList},
    {.lo = 8204, .hi = 8204, .act = A::CamVerList},
    {.lo = 8208, .hi = 8208, .act = A::Handler, .form = F::VideoList, .fn = CatalogueVideoSystems},
    {.lo = 8210, .hi = 8210, .act = A::Handler, .form = F::ModeList, .fn = Aux1ModeListAnswer},
    {.lo = 8218, .hi = 8219, .act = A::Fixed, .fixed = 0},
    {.lo = 9000, .hi = 9000, .act = A::Handler, .fn = CalibInCameraAnswer},
    {.lo = 9002, .hi = 9002, .act = A::CamVerList},
    {.lo = 9020, .hi = 9023, .act = A::Fixed, .form = F::ModeList, .fixed = 0},
};

// Only 1067 runs a handler; the other rows return a fixed status. The kNotSupported rows matter
// because both tables that use this part fall back to kImproperArg: 1065 has a row and returns
// kNotSupported, 1066 has none and returns kImproperArg. Selectors that the two kinds answer
// differently when written, such as 1074 and 1088, stay out of this part and stand in kSimSetRows
// and kFwSetRows.
constexpr SelRow kFixedSetRows[] = {
    {.lo = 1025, .hi = 1027, .act = A::Status, .status = qv::kReadOnly},
    {.lo = 1031, .hi = 1032, .act = A::Status, .status = qv::kNotSupported},
    {.lo = 1035, .hi = 1036, .act = A::Status, .status = qv::kNotSupported},
    {.lo = 1040, .hi = 1040, .act = A::Status, .status = qv::kReadOnly},
    {.lo = 1047, .hi = 1047, .act = A::Status, .status = qv::kNotSupported},
    {.lo = 1050, .hi = 1051, .act = A::Status, .status = qv::kReadOnly},
    {.lo = 1055, .hi = 1060, .act = A::Status, .status = qv::kNotSupported},
    {.lo = 1065, .hi = 1065, .act = A::Status, .status = qv::kNotSupported},
    {.lo = 1067, .hi = 1067, .act = A::Handler, .form = F::F32, .fn = SetHardAdjGain},
    {.lo = 1068, .hi = 1068, .act = A::Status, .status = qv::kNotSupported},
    {.lo = 1069, .hi = 1071, .act = A::Status, .status = qv::kReadOnly},
    {.lo = 1075, .hi = 1075, .act = A::Status, .status = qv::kReadOnly},
    {.lo = 1076, .hi = 1078, .act = A::Status, .status = qv::kNotSupported},
    {.lo = 1093, .hi = 1096, .act = A::Status, .status = qv::kNotSupported},
    {.lo = 1130, .hi = 1130, .act = A::Status, .status = qv::kNotSupported},
    {.lo = 1136, .hi = 1136, .act = A::Status, .status = qv::kNotSupported},
    {.lo = 3007, .hi = 3011, .act = A::Status, .status = qv::kNotSupported},
};

// Selector lists no client can set on simulated and FireWire cameras
// (9019 is not among them).
constexpr SelRow kListsReadOnly[] = {
    {.lo = 9000, .hi = 9018, .act = A::Status, .status = qv::kReadOnly},
    {.lo = 9020, .hi = 9024, .act = A::Status, .status = qv::kReadOnly},
};

// ---- simulated cameras -------------------------------------------------------------

constexpr SelRow kSimGetRows[] = {
    {.lo = 1027, .hi = 1027, .act = A::Handler, .fn = SimShutterFeature},
    {.lo = 1033, .hi = 1033, .act = A::SimSlot, .fixed = kSimPlayCine},
    {.lo = 1040, .hi = 1040, .act = A::Fixed, .fixed = 1},
    {.lo = 1041, .hi = 1044, .act = A::Handler, .fn = SimAutoTrig},
    {.lo = 1045, .hi = 1045, .act = A::Handler, .form = F::Rect, .fn = SimAutoTrigRect},
    {.lo = 1070, .hi = 1070, .act = A::Handler, .form = F::Text, .fn = CameraAddressText},
    {.lo = 1074, .hi = 1074, .act = A::Handler, .fn = SimQuiet},
    {.lo = 1081, .hi = 1081, .act = A::Handler, .fn = SimTrigPol},
    {.lo = 1082, .hi = 1082, .act = A::Handler, .form = F::F64, .fn = SimTrigFilter},
    {.lo = 1083, .hi = 1083, .act = A::Handler, .form = F::F64, .fn = SimTrigDelay},
    {.lo = 1085, .hi = 1085, .act = A::Handler, .fn = SimHeadSerial},
    {.lo = 1087, .hi = 1087, .act = A::Handler, .form = F::Text, .fn = SimModeNames},
    {.lo = 1088, .hi = 1088, .act = A::Handler, .fn = SimSensorMode},
    {.lo = 1090, .hi = 1090, .act = A::SimSlot, .fixed = kSimToneIndex},
    {.lo = 1091, .hi = 1091, .act = A::Handler, .form = F::EiList, .fn = SimEiList},
    {.lo = 1100, .hi = 1100, .act = A::Handler, .fn = SimBatteryOn},
    {.lo = 1101, .hi = 1101, .act = A::Handler, .fn = SimWaitToRecord},
    {.lo = 1102, .hi = 1102, .act = A::Handler, .fn = SimPreviewRun},
    {.lo = 1103, .hi = 1103, .act = A::SimSlot, .fixed = kSimWtrRunTime},
    {.lo = 1104, .hi = 1104, .act = A::Handler, .form = F::F64, .fn = SimBatteryVoltage},
    {.lo = 1105, .hi = 1105, .act = A::SimSlot, .fixed = kSimBattState},
    {.lo = 1106, .hi = 1106, .act = A::SimSlot, .fixed = kSimBattMode},
    {.lo = 1107, .hi = 1107, .act = A::SimSlot, .fixed = kSimArmDelay},
    {.lo = 1108, .hi = 1108, .act = A::SimSlot, .fixed = kSimPrvRunTime},
    {.lo = 1109, .hi = 1109, .act = A::SimSlot, .fixed = kSimPowerOffDelay},
    {.lo = 1110, .hi = 1110, .act = A::SimSlot, .fixed = kSimReadyGate},
    {.lo = 1120, .hi = 1120, .act = A::Fixed, .fixed = 1},
    {.lo = 1121, .hi = 1121, .act = A::Handler, .fn = SimStartups},
    {.lo = 2000, .hi = 2000, .act = A::Fixed, .fixed = 0},
    {.lo = 2001, .hi = 2002, .act = A::Qv16Flag},
    {.lo = 3003, .hi = 3003, .act = A::Handler, .fn = SimAutoSaveNVM},
    {.lo = 3007, .hi = 3007, .act = A::Fixed, .fixed = 0},
    {.lo = 8000, .hi = 8000, .act = A::Qv16Flag},
    {.lo = 8001, .hi = 8001, .act = A::Fixed, .fixed = 1},
    {.lo = 8206, .hi = 8206, .act = A::Handler, .fn = ModelFlagAnswer<QvfCameraDoesCalibration>},
    {.lo = 8209, .hi = 8209, .act = A::Handler, .fn = SimSsd},
    {.lo = 8211, .hi = 8211, .act = A::CamVerList},
    {.lo = 8212, .hi = 8212, .act = A::Qv16Flag},
    {.lo = 8213, .hi = 8214, .act = A::Fixed, .fixed = 0},
    {.lo = 8215, .hi = 8215, .act = A::Handler, .fn = NeitherAuxAnswer},
    {.lo = 8222, .hi = 8222, .act = A::Fixed, .fixed = 0},
    {.lo = 8223, .hi = 8223, .act = A::Handler, .fn = ModelFlagAnswer<HasSensorModes>},
    {.lo = 8224, .hi = 8224, .act = A::Handler, .fn = ModelFlagAnswer<HasBattery>},
    {.lo = 8225, .hi = 8226, .act = A::Qv16Flag},
    {.lo = 8227, .hi = 8227, .act = A::Handler, .fn = ModelFlagAnswer<HasXNet>},
    {.lo = 8228, .hi = 8229, .act = A::Fixed, .fixed = 0},
    {.lo = 9003, .hi = 9003, .act = A::Handler, .form = F::Text, .fn = CatalogueImageFormats},
    {.lo = 9004, .hi = 9004, .act = A::Qv16Flag},
    {.lo = 9005, .hi = 9006, .act = A::Fixed, .fixed = 0},
    {.lo = 9007, .hi = 9007, .act = A::Handler, .fn = SimLiveWhiteBalance},
    {.lo = 9008, .hi = 9016, .act = A::Handler, .fn = LiveSelFlagAnswer},
    {.lo = 9017, .hi = 9017, .act = A::Handler, .fn = LiveToneCurveFlag},
    {.lo = 9018, .hi = 9018, .act = A::Fixed, .fixed = 1},
};

// In a SimSlot row the field fixed holds a kSim constant that names the slot, not an answer. 1090,
// 1103 and 1106 to 1110 use the same constants as in kSimGetRows, and the two tables must stay in
// step for a read to find what a write stored. 1105 also reads a slot but refuses writing with
// kReadOnly. 1033 reads one too and has no row for writing, so a write returns kImproperArg.
constexpr SelRow kSimSetRows[] = {
    {.lo = 1041, .hi = 1044, .act = A::Handler, .fn = SimSetAutoTrig},
    {.lo = 1045, .hi = 1045, .act = A::Handler, .form = F::Rect, .fn = SimSetAutoTrigRect},
    {.lo = 1072, .hi = 1073, .act = A::Status, .status = qv::kNotSupported},
    {.lo = 1074, .hi = 1074, .act = A::Handler, .fn = SimSetQuiet},
    {.lo = 1081, .hi = 1081, .act = A::Handler, .fn = SimSetTrigPol},
    {.lo = 1082, .hi = 1082, .act = A::Handler, .form = F::F64, .fn = SimSetTrigFilter},
    {.lo = 1083, .hi = 1083, .act = A::Handler, .form = F::F64, .fn = SimSetTrigDelay},
    {.lo = 1085, .hi = 1085, .act = A::Handler, .fn = HeadSerialReadOnly},
    {.lo = 1087, .hi = 1087, .act = A::Status, .status = qv::kReadOnly},
    {.lo = 1088, .hi = 1088, .act = A::Handler, .fn = SimSetSensorMode},
    {.lo = 1090, .hi = 1090, .act = A::SimSlot, .fixed = kSimToneIndex},
    {.lo = 1091, .hi = 1091, .act = A::Status, .status = qv::kReadOnly},
    {.lo = 1100, .hi = 1100, .act = A::Handler, .fn = SimSetBatteryOn},
    {.lo = 1101, .hi = 1101, .act = A::Handler, .fn = SimSetWaitToRecord},
    {.lo = 1102, .hi = 1102, .act = A::Handler, .fn = SimSetPreviewRun},
    {.lo = 1103, .hi = 1103, .act = A::SimSlot, .fixed = kSimWtrRunTime},
    {.lo = 1104, .hi = 1105, .act = A::Status, .status = qv::kReadOnly},
    {.lo = 1106, .hi = 1106, .act = A::SimSlot, .fixed = kSimBattMode},
    {.lo = 1107, .hi = 1107, .act = A::SimSlot, .fixed = kSimArmDelay},
    {.lo = 1108, .hi = 1108, .act = A::SimSlot, .fixed = kSimPrvRunTime},
    {.lo = 1109, .hi = 1109, .act = A::SimSlot, .fixed = kSimPowerOffDelay},
    {.lo = 1110, .hi = 1110, .act = A::SimSlot, .fixed = kSimReadyGate},
    {.lo = 1120, .hi = 1121, .act = A::Status, .status = qv::kReadOnly},
    {.lo = 3006, .hi = 3006, .act = A::Handler, .fn = SimSetRangeData},
};

// ---- FireWire cameras (and any other kind) -----------------------------------------

constexpr SelRow kFwGetRows[] = {
    {.lo = 1033, .hi = 1033, .act = A::Fixed, .fixed = 0xFFFFFFFFu},
    {.lo = 8209, .hi = 8209, .act = A::CamVerList},
    {.lo = 8212, .hi = 8214, .act = A::Fixed, .fixed = 0},
    {.lo = 8215, .hi = 8215, .act = A::Status, .status = 0},
    {.lo = 8222, .hi = 8229, .act = A::Fixed, .fixed = 0},
    {.lo = 9003, .hi = 9003, .act = A::Status, .form = F::Text, .status = 0},
};

// Each selector listed here is refused with kNotSupported, while kSimSetRows has a row of its own
// for it. Reading them gives the same code, since neither kFwGetRows nor kFixedGetRows covers them
// and kFwGet falls back to kNotSupported. The rows cannot be dropped as redundant: without them a
// write would get kImproperArg, the fallback of kFwSet.
constexpr SelRow kFwSetRows[] = {
    {.lo = 1041, .hi = 1045, .act = A::Status, .status = qv::kNotSupported},
    {.lo = 1072, .hi = 1074, .act = A::Status, .status = qv::kNotSupported},
    {.lo = 1081, .hi = 1083, .act = A::Status, .status = qv::kNotSupported},
    {.lo = 1085, .hi = 1085, .act = A::Status, .status = qv::kNotSupported},
    {.lo = 1087, .hi = 1088, .act = A::Status, .status = qv::kNotSupported},
    {.lo = 1090, .hi = 1091, .act = A::Status, .status = qv::kNotSupported},
    {.lo = 1100, .hi = 1110, .act = A::Status, .status = qv::kNotSupported},
    {.lo = 1120, .hi = 1121, .act = A::Status, .status = qv::kNotSupported},
};

// The three parts cover 1025 to 1136, 1900 to 3011 and 8000 to 9024 without overlap, so their
// order has no effect on the answer. A gap inside a part, such as 1037 or 8005, is treated like
// the gaps between the parts and gives kImproperArg. FindSelRow goes through the parts as spans,
// so the row arrays have to live as long as the table; at namespace scope they last for the whole
// program.
const SelTable kEthGet{{kEthGetParams, kEthGetStorageMisc, kEthGetFlags}, qv::kImproperArg};
// Selector lists of network cameras are all read only, 9019 included.
const SelTable kEthSet{{kEthSetParams, kEthSetStorageMisc, kStorageReadOnly, kFlagsReadOnly, kEthSetLists},
                       qv::kImproperArg};
// The kind's own rows come before the shared ones, so a row added to kSimGetRows would override a
// shared row for the same selector; the two parts have no selector in common. Reading falls back
// to kNotSupported here, not to kImproperArg as in kEthGet. For this reason 5000 needs its
// explicit kImproperArg in the shared rows: the fallback would return the other code.
const SelTable kSimGet{{kSimGetRows, kFixedGetRows}, qv::kNotSupported};
// Writing falls back to kImproperArg although reading falls back to kNotSupported, so one selector
// can give two codes: 8220 has no row in either table of simulated cameras and returns
// kNotSupported when read and kImproperArg when written. A selector that is to refuse a write with
// kNotSupported or kReadOnly needs a row that says so.
const SelTable kSimSet{{kSimSetRows, kFixedSetRows, kStorageReadOnly, kFlagsReadOnly, kListsReadOnly},
                       qv::kImproperArg};
// 1033 answers 0xFFFFFFFF, the 32-bit pattern of -1. One row answers 8222 to 8229 with 0, where
// simulated cameras decide 8223, 8224 and 8227 by ModelFlagAnswer; a FireWire camera that gained
// one of these features would need the range split.
const SelTable kFwGet{{kFwGetRows, kFixedGetRows}, qv::kNotSupported};
// Differs from kSimSet in the first part alone, so an edit to one of the four other parts changes
// both kinds of camera. The only handler that a write can reach is SetHardAdjGain for 1067; the
// other rows return a fixed status. 9019 has no row in any of the five parts and returns
// kImproperArg, where its neighbours 9018 and 9020 return kReadOnly. 3006 ends in the fallback as
// well, though kSimSetRows has a handler for it.
const SelTable kFwSet{{kFwSetRows, kFixedSetRows, kStorageReadOnly, kFlagsReadOnly, kListsReadOnly},
                      qv::kImproperArg};

// Linear search of one part; the first row whose range holds sel wins. Both ends belong to the
// range, so a row with lo equal to hi covers one selector and a row from 8193 to 8203 covers
// eleven. The rows need not be sorted, but where two ranges overlap the later row is never reached
// for the shared selectors.
const SelRow* FindIn(std::span<const SelRow> rows, uint32_t sel) {
    // The loop variable must stay a reference: with a copy, the address returned below would point
    // to a local that is gone after the return.
    for (const SelRow& row : rows)
        if (sel >= row.lo && sel <= row.hi) return &row;
    return nullptr;
}

}  // namespace

// Searches the parts in the order the table lists them, so an earlier part takes precedence over a
// later one. For 9002 on a simulated camera kSimGetRows has no match, and the shared kFixedGetRows
// supplies the CamVerList row. Null means that no part covers the selector; the code to return
// then depends on the table, so the caller has to test for null and use table.fallback.
const SelRow* FindSelRow(const SelTable& table, uint32_t sel) {
    for (std::span<const SelRow> part : table.parts)
        if (const SelRow* row = FindIn(part, sel)) return row;
    return nullptr;
}

// The path from a selector call to its answer: check the arguments, look up the row, hand it to
// run and return the outcome. Table and runner are separate parameters that nothing here ties
// together, so a caller must pass a runner that can carry out the actions used in that table's
// rows. Each way out passes through LogErr together with who, successful results included.
ErrCode RunNetworkSelector(const SelTable& table, SelRowRunner run, const char* who, uint32_t cn, uint32_t sel,
                           void* pVal) {
    // Tested ahead of the camera number, so a call with both a null pointer and a bad cn reports
    // kNullPointer. The runner can rely on pVal not being null, but nothing here checks how large
    // the value behind it is.
    if (!pVal) return LogErr(qv::kNullPointer, who);
    // A nonzero status ends the call before the lookup. A bad camera number together with an
    // unknown selector therefore reports the camera error, and run is not called with a number
    // that CheckCN refused.
    if (ErrCode st = CheckCN(cn)) return LogErr(st, who);
    const SelRow* row = FindSelRow(table, sel);
    // With a row the runner's status is the outcome. Without one, as for 1037 in kEthGet, run is
    // not called, pVal stays untouched and the table's fallback is the outcome.
    return LogErr(row ? run(*row, cn, sel, pVal) : table.fallback, who);
}

// Size in bytes of a value in the given form. It depends on the form alone, so texts and lists
// count at their full capacity and not at the length in use. The sizes are written out by hand, so
// a change to the layout behind a form has to be repeated here.
uint32_t SelFormSize(SelForm form) {
    switch (form) {
        case SelForm::U32:
        case SelForm::F32:
            return 4;
        // Eight bytes hold one double, as for 1104, or two 32-bit integers, as for 1086.
        case SelForm::F64:
        case SelForm::I32Pair:
            return 8;
        // Two doubles, 2 * 8, or four 32-bit words of a rectangle, 4 * 4.
        case SelForm::F64Pair:
        case SelForm::Rect:
            return 16;
        case SelForm::EiList:
            // Ten words of 4 bytes, 40 in all. Unlike the two lists below, the sum has no separate
            // leading word and no named limit, so another length has to be entered here by hand.
            return 10 * 4;
        case SelForm::Text:
            return QV_SEL_TEXT_SIZE;
        case SelForm::VideoList:
            // One 4-byte word ahead of the entries, then room for the largest number of 4-byte
            // entries. With a limit of 8, taken only as an example, that would be 4 + 8 * 4 = 36.
            return 4 + QV_MAX_VIDEO_SYSTEMS * 4;
        case SelForm::ModeList:
            // Built like the video list but with a limit of its own. Raising QV_MAX_MODE_OPTIONS
            // by one adds four bytes to the value of 8210 and of 9020 to 9023.
            return 4 + QV_MAX_MODE_OPTIONS * 4;
    }
    // Reached only by a value that has no case above. The switch has no default label, which lets
    // a compiler warn when a new form is left out; until it gets a case, such a form counts as
    // four bytes, too few for anything wider than one word.
    return 4;
}

// The tables have internal linkage, and these functions hand them to other files. Each returns a
// reference to one constant object, not a copy, so the rows found through it keep their addresses.
const SelTable& EthGetTable() { return kEthGet; }
// kStorageReadOnly and kFlagsReadOnly inside this table also serve the simulated and FireWire
// tables, so making a flag settable for network cameras alone takes a row in an earlier part and
// not an edit of the shared range. 8204 can be read but stands in no writing part, so writing it
// returns kImproperArg.
const SelTable& EthSetTable() { return kEthSet; }
const SelTable& SimGetTable() { return kSimGet; }
const SelTable& SimSetTable() { return kSimSet; }
const SelTable& FwGetTable() { return kFwGet; }
const SelTable& FwSetTable() { return kFwSet; }
