/* QvCon interface: acquire. */
#ifndef QVCON_ACQUIRE_H
#define QVCON_ACQUIRE_H

#include "qvcon/types.h"

QV_BEGIN_DECLS

QV_END_DECLS

#endif
