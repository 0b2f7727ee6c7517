// inic-update [options] SOURCE TRANSLATION: brings a translation up to date with its source.
#include <inic/driver/allocator.h>
#include <inic/platform/entry.h>
#include <inic/tools/runs.h>

const inic::platform::Program inic::platform::kProgram = {
    inic::ConfigureAllocator, true, inic::tools::UpdateRun, [](int, inic::platform::LinePiece) {
      // Memory ran out before the run began.
      inic::platform::WriteErrorLine({"inic-update: out of memory"});
      return 2;
    }};
