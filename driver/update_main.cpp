// inic-update [options] SOURCE TRANSLATION: brings a translation up to date with its source.
#include "driver/allocator.h"
#include "platform/entry.h"
#include "tools/runs.h"

const platform::Program platform::kProgram = {
    inic::ConfigureAllocator, true, inic::tools::UpdateRun, [](int, platform::LinePiece) {
      // Memory ran out before the run began.
      platform::WriteErrorLine({"inic-update: out of memory"});
      return 2;
    }};
