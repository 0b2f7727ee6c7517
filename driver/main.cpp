// inic INPUT OUTPUT: compiles an INI file into a compiled document file.
#include <inic/driver/allocator.h>
#include <inic/driver/compile_run.h>
#include <inic/platform/entry.h>

const inic::platform::Program inic::platform::kProgram = {
    inic::ConfigureAllocator,
    true,
    inic::CompileRun,
    [](int count, inic::platform::LinePiece input) {
      // Without both paths a run does nothing, as CompileRun would.
      if (count <= 2) return 0;
      return inic::ReportFailure("read", input);
    },
};
