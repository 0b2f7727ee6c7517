// How many processors the process may run on, for sizing work across threads.
#pragma once

namespace inic::platform {

// At least 1. Counts only the processors the process is allowed to use where the system says
// which (an affinity mask), so that a run confined to a few cores uses as many threads.
unsigned AvailableProcessors() noexcept;

}  // namespace inic::platform
