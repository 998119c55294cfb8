// Internal: the start-up faults a test has asked for (SetPlatformFaults).
#pragma once

#include <cstdint>

// True while the fault bit (a PlatformFault value) is set.
bool PlatformFaultActive(uint32_t fault);
