/* QvCon interface: transport. */
#ifndef QVCON_TRANSPORT_H
#define QVCON_TRANSPORT_H

#include "qvcon/types.h"

QV_BEGIN_DECLS

QV_END_DECLS

#endif
