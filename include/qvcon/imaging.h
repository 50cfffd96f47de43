/* QvCon interface: imaging. */
#ifndef QVCON_IMAGING_H
#define QVCON_IMAGING_H

#include "qvcon/types.h"

QV_BEGIN_DECLS

QV_END_DECLS

#endif
