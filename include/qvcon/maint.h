/* QvCon interface: maint (a network camera's system date and battery record,
 * by address). */
#ifndef QVCON_MAINT_H
#define QVCON_MAINT_H

#include "qvcon/types.h"

QV_BEGIN_DECLS

/* address: IPv4, first octet in the top byte. time: seconds since 1970, UTC. */
QVAPI ErrCode QvfSetDate(uint32_t address, uint32_t time);
/* The camera's "date" output into text (size bytes, terminated). */
QVAPI ErrCode QvfGetDate(uint32_t address, char* text, uint32_t size);
/* Mode 1 records a dead battery in the camera's loader information file. */
QVAPI ErrCode QvfUpdateBatteryStatus(uint32_t address, uint32_t mode);

QV_END_DECLS

#endif
