/* QvSig: analogue-signal configuration of cines. */
#ifndef QV_SIG_H
#define QV_SIG_H

#include "QvSibling.h"

QVSIB_BEGIN_DECLS

enum { QvSigConfigSize = 1072 };

QVSIB QvSibStatus QvStartQvSig(void);
QVSIB QvSibStatus QvStopQvSig(void);
/* Copies the signal configuration of a cine handle (QvSigConfigSize bytes). */
QVSIB QvSibStatus QvfGetSigConfigFromCH(void* cineHandle, void* config);

QVSIB_END_DECLS

#endif
