/* QvCon interface: diag. */
#ifndef QVCON_DIAG_H
#define QVCON_DIAG_H

#include "qvcon/types.h"

QV_BEGIN_DECLS

QV_END_DECLS

#endif
