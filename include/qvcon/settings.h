/* QvCon interface: settings. */
#ifndef QVCON_SETTINGS_H
#define QVCON_SETTINGS_H

#include "qvcon/types.h"

QV_BEGIN_DECLS

QV_END_DECLS

#endif
