#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/linux/pending_temporaries.h"
#include "platform/save_signals.h"

namespace platform {
namespace {

// Fixed storage, so that a handler reads it without locks or allocation. Saves run on as many
// threads as an application likes; more at once than there are slots leave the rest unrecorded.
constexpr int kSlots = 64;

enum SlotState : int { kFree, kFilling, kRecorded };

struct Slot {
  std::atomic<int> state{kFree};
  int directory = -1;
  char name[NAME_MAX + 1] = {};
};

Slot g_slots[kSlots];

static_assert(std::atomic<int>::is_always_lock_free, "a signal handler reads the slots");

void EndBySignal(int signal_number) {
  RemovePendingTemporaryFiles();
  // The handler was installed to run once; the signal, blocked while it runs, is delivered again
  // on return with its default action.
  ::raise(signal_number);
}

}  // namespace

namespace posix {

int RecordPendingTemporary(int directory, const char* name) noexcept {
  const std::size_t length = std::strlen(name);
  if (length > NAME_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (!g_slots[i].state.compare_exchange_strong(expected, kFilling, std::memory_order_acquire)) {
      continue;
    }
    g_slots[i].directory = directory;
    std::memcpy(g_slots[i].name, name, length + 1);
    g_slots[i].state.store(kRecorded, std::memory_order_release);
    return i;
  }
  return -1;
}

void ForgetPendingTemporary(int slot) noexcept {
  if (slot >= 0 && slot < kSlots) g_slots[slot].state.store(kFree, std::memory_order_release);
}

}  // namespace posix

void RemovePendingTemporaryFiles() noexcept {
  const int saved = errno;
  for (Slot& slot : g_slots) {
    if (slot.state.load(std::memory_order_acquire) == kRecorded) {
      ::unlinkat(slot.directory, slot.name, 0);
    }
  }
  errno = saved;
}

void InstallSaveSignalHandlers() {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  ::sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
  ::sigaction(SIGXFSZ, &ignore, nullptr);

  struct sigaction handle = {};
  handle.sa_handler = EndBySignal;
  ::sigemptyset(&handle.sa_mask);
  handle.sa_flags = static_cast<int>(SA_RESETHAND);
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    // Blocked during the handler: a second signal of another kind waits until the files are gone.
    ::sigaddset(&handle.sa_mask, signal_number);
  }
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction previous = {};
    if (::sigaction(signal_number, nullptr, &previous) != 0) continue;
    if (previous.sa_handler == SIG_IGN) continue;  // as nohup or a background job left it
    ::sigaction(signal_number, &handle, nullptr);
  }
}

}  // namespace platform
