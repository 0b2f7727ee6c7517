// inic-check [options] FILE...: reports what compiling INI files would drop, merge or change.
#include <inic/driver/allocator.h>
#include <inic/platform/entry.h>
#include <inic/tools/runs.h>

const inic::platform::Program inic::platform::kProgram = {
    inic::ConfigureAllocator, false, inic::tools::CheckRun, [](int, inic::platform::LinePiece) {
      // Memory ran out before the run began.
      inic::platform::WriteErrorLine({"inic-check: out of memory"});
      return 2;
    }};
