/* QvCon interface: frame. */
#ifndef QVCON_FRAME_H
#define QVCON_FRAME_H

#include "qvcon/types.h"

QV_BEGIN_DECLS

QV_END_DECLS

#endif
