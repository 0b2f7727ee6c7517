// What a process needs so that a signal never leaves the temporary file of a save behind. The
// library installs no signal handler of its own: an application owns its signals, and calls
// RemovePendingTemporaryFiles from its own handler, or InstallSaveSignalHandlers once at start.
#pragma once

#include <inic/platform/export.h>

namespace inic::platform {

// Removes the temporary file of every save in progress in this process, leaving the files those
// saves would replace as they were. Async-signal-safe; meant for a handler of a signal that ends
// the process (SIGINT, SIGTERM, SIGHUP). A save whose temporary was removed fails at its commit.
// Does nothing on Windows, whose saves leave no temporary file behind unless the process is
// killed.
INIC_EXPORT void RemovePendingTemporaryFiles() noexcept;

// What the inic executable does at start. SIGPIPE and SIGXFSZ are ignored, so that a write to a
// pipe without a reader or beyond the file-size limit fails with EPIPE or EFBIG and the run can
// say so. SIGINT, SIGTERM and SIGHUP remove the temporary files of saves in progress and then end
// the process by that same signal; one that was ignored when the process started stays ignored.
// One that comes while a save writes a file in place, which then holds new bytes up to some point
// and old ones after them, is held until that file holds the whole new content, cut to its
// length and flushed (or the save has failed), and the process ends then; calls it interrupted
// meanwhile go on. A handler of the application's own that calls RemovePendingTemporaryFiles
// leaves such a file mixed. Does nothing on Windows, whose saves never write a file in place.
INIC_EXPORT void InstallSaveSignalHandlers();

}  // namespace inic::platform
