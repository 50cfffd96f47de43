/* QvRange: simulated range data of cines. */
#ifndef QV_RANGE_H
#define QV_RANGE_H

#include "QvSibling.h"

QVSIB_BEGIN_DECLS

/* Fills count x 16 bytes of range data for the images of a cine. */
QVSIB QvSibStatus QvFillSimRangeData(uint32_t cn, uint32_t rangeType, int32_t cine,
                                     const void* range /* {i32 first, u32 count} */, void* buffer);

QVSIB_END_DECLS

#endif
