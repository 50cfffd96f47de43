/* QvSigV: analogue-signal acquisition and range-data display. */
#ifndef QV_SIGV_H
#define QV_SIGV_H

#include "QvSibling.h"

QVSIB_BEGIN_DECLS

QVSIB QvSibStatus QvStartQvSigV(void);
QVSIB QvSibStatus QvStopQvSigV(void);
/* Arms signal acquisition for the coming recording of a camera. */
QVSIB QvSibStatus QvRecordSignals(uint32_t cn, const struct Setup* setup);
QVSIB QvSibStatus QvfSignalSetRangeDataDisplayPreferences(int32_t value);
QVSIB int32_t QvfSignalGetRangeDataDisplayPreferences(void);

QVSIB_END_DECLS

#endif
