// The temporary files of saves in progress, kept where a signal handler can remove them.
#pragma once

namespace platform::posix {

// Records the file name (at most NAME_MAX bytes) inside the directory open as directory, before
// the file is made. Returns the slot to pass on, or -1 when every slot is taken (the file is then
// left if a signal ends the process).
int RecordPendingTemporary(int directory, const char* name) noexcept;

// Forgets a slot; -1 is ignored.
void ForgetPendingTemporary(int slot) noexcept;

}  // namespace platform::posix
