// Factory parameters of a camera.
#pragma once

#include <cstdint>
#include <cstring>

#include "qvcon/params.h"
#include "qvcon/types.h"

// FactoryParams is the client's structure (qvcon/params.h).

// Fields (u32, field N at byte 4N) that other code reads by number.
constexpr int kFpSerial = 0;
constexpr int kFpCfa = 1;
constexpr int kFpMemCode = 2;
constexpr int kFpIsochSpeed = 4;
constexpr int kFpUse16Bit = 8;
constexpr int kFpHeadSerialFirst = 14;   // fields 14..17
constexpr int kFpMinExposure = 19;

inline uint32_t FactoryField(const FactoryParams& f, int n) { return f.field[n]; }
inline void SetFactoryField(FactoryParams& f, int n, uint32_t v) { f.field[n] = v; }

struct HardAdj;
struct Setup;

// The factory parameters the record's blocks hold: serial (factory form)
// and CFA from the Setup, the factory words from the HardAdj, the FireWire
// payload 2016 and the library's block size; the network addresses get the
// defaults a camera without its own has. Fields 7, 10 and 18 are left as
// they were.
void FactoryParamsFromHardAdj(FactoryParams* f, const Setup* setup, const HardAdj* ha);
// The reverse: the Setup's CFA, head serials and serial (OUI form on the
// models that carry it), the HardAdj's factory words 134, 140, 229, 172, 141.
void HardAdjFromFactoryParams(const FactoryParams* f, Setup* setup, HardAdj* ha);

// Current-version read of the factory parameters (refreshes the record's
// HeadSerial), and of the sensor voltages into a HardAdj block.
ErrCode cvQvfGetFactoryParameters(uint32_t cn, FactoryParams* out);
QVAPI ErrCode QvfGetFactoryVoltages(uint32_t CN, HardAdj* hardAdj);
// Current-version write of the factory parameters, and of the sensor
// voltages a HardAdj block keeps, to the camera.
ErrCode cvQvfSetFactoryParameters(uint32_t cn, const FactoryParams* in);
// The same for a client's structure that holds only fields 0 to
// knownFields - 1 (an older client's: 16, 17 or 19 of the 20): the fields
// past them are written to neither the camera, the HardAdj nor the record.
ErrCode cvQvfSetFactoryParametersKnown(uint32_t cn, const FactoryParams* in, uint32_t knownFields);
QVAPI ErrCode QvfSetFactoryVoltages(uint32_t CN, const HardAdj* hardAdj);
