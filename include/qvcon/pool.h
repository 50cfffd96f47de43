/* QvCon interface: pool. */
#ifndef QVCON_POOL_H
#define QVCON_POOL_H

#include "qvcon/types.h"

QV_BEGIN_DECLS

QV_END_DECLS

#endif
