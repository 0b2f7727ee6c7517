/*
 * Both save-signal hooks are empty here: nothing is installed or removed.
 */
#include "platform/save_signals.h"

namespace platform {

void RemovePendingTemporaryFiles() noexcept {}

void InstallSaveSignalHandlers() {}

}  // namespace platform
