// A save on Windows always writes a temporary that replaces the file whole, never the file in
// place, so there is no mixed file for a console's Ctrl+C to leave, and nothing to hold it for.
#include "platform/save_signals.h"

namespace platform {

void RemovePendingTemporaryFiles() noexcept {}

void InstallSaveSignalHandlers() {}

}  // namespace platform
