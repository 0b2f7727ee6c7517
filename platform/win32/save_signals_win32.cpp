// A save on Windows always writes a temporary that replaces the file whole, never the file in
// place, so there is no mixed file for a console's Ctrl+C to leave, and nothing to hold it for.
#include <inic/platform/save_signals.h>

namespace inic::platform {

void RemovePendingTemporaryFiles() noexcept {}

void InstallSaveSignalHandlers() {}

}  // namespace inic::platform
