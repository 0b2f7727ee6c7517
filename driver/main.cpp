// inic INPUT OUTPUT: compiles an INI file into a compiled document file.
#include "driver/allocator.h"
#include "driver/compile_run.h"
#include "platform/entry.h"

const platform::Program platform::kProgram = {
    inic::ConfigureAllocator,
    true,
    inic::CompileRun,
    [](int count, platform::LinePiece input) {
      // Without both paths a run does nothing, as CompileRun would.
      if (count <= 2) return 0;
      return inic::ReportFailure("read", input);
    },
};
