// inic-dump [options] FILE.bin: writes a compiled document file as INI text.
#include <inic/driver/allocator.h>
#include <inic/platform/entry.h>
#include <inic/tools/runs.h>

const inic::platform::Program inic::platform::kProgram = {
    inic::ConfigureAllocator, true, inic::tools::DumpRun, [](int, inic::platform::LinePiece) {
      // Memory ran out before the run began.
      inic::platform::WriteErrorLine({"inic-dump: out of memory"});
      return 2;
    }};
