#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <inic/platform/linux/pending_temporaries.h>
#include <inic/platform/save_signals.h>

namespace inic::platform {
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

// The in-place writes under way, and whether a signal is ending the process, which lets no
// further one begin; and a signal that came during one of them (0 for none).
constexpr int kEnding = 1 << 30;
std::atomic<int> g_writes{0};
std::atomic<int> g_held_signal{0};

static_assert(std::atomic<int>::is_always_lock_free, "a signal handler reads these");

// Removes the temporaries and ends the process by signal_number, with its default action, from
// a handler (where the signal is blocked) or not. A process the signal cannot end (the first of
// a PID namespace) goes on, and may write in place again.
void EndBySignal(int signal_number) {
  RemovePendingTemporaryFiles();
  struct sigaction default_action = {};
  default_action.sa_handler = SIG_DFL;
  ::sigemptyset(&default_action.sa_mask);
  ::sigaction(signal_number, &default_action, nullptr);
  sigset_t set;
  ::sigemptyset(&set);
  ::sigaddset(&set, signal_number);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signal_number);
  g_writes.fetch_and(~kEnding);
}

// Ends the process by signal_number, or, while a file is being written in place (new bytes up
// to some point, old ones after it), holds the signal for the last such write to honour at its
// end. A write that ended meanwhile may not have seen the signal: whichever of the two takes it
// back goes on with it.
void Honour(int signal_number) {
  for (;;) {
    int writes = g_writes.load();
    if ((writes & ~kEnding) == 0) {
      if (!g_writes.compare_exchange_weak(writes, writes | kEnding)) continue;
      EndBySignal(signal_number);
      return;
    }
    // The first signal held is the one honoured.
    int none = 0;
    g_held_signal.compare_exchange_strong(none, signal_number);
    if ((g_writes.load() & ~kEnding) != 0) return;
    signal_number = g_held_signal.exchange(0);
    if (signal_number == 0) return;
  }
}

void OnSignal(int signal_number) {
  Honour(signal_number);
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

void BeginInPlaceWrite() noexcept {
  int writes = g_writes.load();
  do {
    // The process is ending by a signal: no byte may be written over a file now. (One that the
    // signal cannot end goes on in a moment.)
    while ((writes & kEnding) != 0) {
      const timespec moment{0, 1000000};
      ::nanosleep(&moment, nullptr);
      writes = g_writes.load();
    }
  } while (!g_writes.compare_exchange_weak(writes, writes + 1));
}

void EndInPlaceWrite() noexcept {
  if ((g_writes.fetch_sub(1) & ~kEnding) != 1) return;
  const int signal_number = g_held_signal.exchange(0);
  if (signal_number != 0) Honour(signal_number);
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
  handle.sa_handler = OnSignal;
  ::sigemptyset(&handle.sa_mask);
  // A held signal returns from the handler, and the calls it interrupted go on.
  handle.sa_flags = SA_RESTART;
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

}  // namespace inic::platform
