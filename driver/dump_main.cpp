// inic-dump [options] FILE.bin: writes a compiled document file as INI text.
#include "driver/allocator.h"
#include "platform/entry.h"
#include "tools/runs.h"

const platform::Program platform::kProgram = {
    inic::ConfigureAllocator, true, inic::tools::DumpRun, [](int, platform::LinePiece) {
      // Memory ran out before the run began.
      platform::WriteErrorLine({"inic-dump: out of memory"});
      return 2;
    }};
