// inic-dump [options] FILE.bin: writes a compiled document file as INI text.
#include "driver/tool_main.h"
#include "tools/runs.h"

INIC_TOOL_MAIN(inic::tools::DumpRun)
