// The cine selectors' links to the layers above them (params/cine_value_hooks.h).
#pragma once

// Sets the links; done once when the library loads.
void LinkCineValueHooks();
