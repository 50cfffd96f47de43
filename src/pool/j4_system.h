// J4 multi-head systems: the units of one system linked to their source
// camera and its virtual camera.
#pragma once

#include "frame/errcode.h"

// Links the J4 units of the pool; once per pool build, after every camera
// was added.
ErrCode FindJ4Connections();
