// What a save in progress leaves where the handlers of InstallSaveSignalHandlers can reach it:
// the temporary files to remove, and whether a file is being written in place.
#pragma once

namespace inic::platform::posix {

// Records the file name (at most NAME_MAX bytes) inside the directory open as directory, before
// the file is made. Returns the slot to pass on, or -1 when every slot is taken (the file is then
// left if a signal ends the process).
int RecordPendingTemporary(int directory, const char* name) noexcept;

// Forgets a slot; -1 is ignored.
void ForgetPendingTemporary(int slot) noexcept;

// From the first byte written over a file in place until it holds the whole new content, cut to
// its length and flushed (or the save has failed): the handlers hold SIGINT, SIGTERM and SIGHUP
// meanwhile, and the last such write of the process to end honours one that came.
void BeginInPlaceWrite() noexcept;
void EndInPlaceWrite() noexcept;

}  // namespace inic::platform::posix
