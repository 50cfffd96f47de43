#include "pool/j4_system.h"

#include "frame/not_built.h"

// No unit is linked: every camera stands alone.
ErrCode FindJ4Connections() {
    QV_NOT_BUILT();
    return 0;
}
