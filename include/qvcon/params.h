/* QvCon interface: params. */
#ifndef QVCON_PARAMS_H
#define QVCON_PARAMS_H

#include "qvcon/types.h"

QV_BEGIN_DECLS

QV_END_DECLS

#endif
