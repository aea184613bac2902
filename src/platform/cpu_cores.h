#pragma once
// How many cores this process may run on.

namespace tavolen::platform {

// The cores in the process's affinity mask (as `taskset` sets it), not every
// core of the machine; at least 1.
unsigned UsableCores();

}  // namespace tavolen::platform
