// The 10-Gigabit receive paths: adapters found at start-up, released at the
// last unregistration.
#pragma once

#include <cstdint>

// The maker's driver was found, or the packet-capture library can be loaded.
extern uint32_t Qv10gPresent;
extern uint32_t HavePacketDll;

void Init10g();
void Close10g();
// Links a camera that was just added to its 10-Gigabit adapter.
void EthUpdate10g(uint32_t cn);
// The camera's receive path: 0 the data socket, 1 the packet library, 2 the
// maker's driver.
uint32_t Get10gPath(uint32_t cn);
