// inic-check [options] FILE...: reports what compiling INI files would drop, merge or change.
#include "driver/tool_main.h"
#include "tools/runs.h"

INIC_TOOL_MAIN(inic::tools::CheckRun)
