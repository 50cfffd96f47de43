/* QvCon: camera control library of the Quorvan high-speed cameras.
 * The one header a client includes; it pulls in every part of the interface. */
#ifndef QVCON_H
#define QVCON_H

#include "qvcon/types.h"
#include "qvcon/frame.h"
#include "qvcon/diag.h"
#include "qvcon/pool.h"
#include "qvcon/transport.h"
#include "qvcon/params.h"
#include "qvcon/acquire.h"
#include "qvcon/calibration.h"
#include "qvcon/imaging.h"
#include "qvcon/settings.h"
#include "qvcon/maint.h"
#include "qvcon/streamer.h"

#endif
