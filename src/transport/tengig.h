// The 10-Gigabit receive paths: adapters found at start-up, released at the
// last unregistration.
#pragma once

#include <cstdint>

// The maker's driver was found, or the packet-capture library can be loaded.
extern uint32_t Qv10gPresent;
extern uint32_t HavePacketDll;

void Init10g();
void Close10g();
