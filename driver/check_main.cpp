// inic-check [options] FILE...: reports what compiling INI files would drop, merge or change.
#include "driver/allocator.h"
#include "platform/entry.h"
#include "tools/runs.h"

const platform::Program platform::kProgram = {
    inic::ConfigureAllocator, false, inic::tools::CheckRun, [](int, platform::LinePiece) {
      // Memory ran out before the run began.
      platform::WriteErrorLine({"inic-check: out of memory"});
      return 2;
    }};
