// A signal that would end the process while a save writes a file in place, with the handlers of
// InstallSaveSignalHandlers: held until the file holds the whole new content, then honoured. The
// save is paused after its first block, and signalled there, in a child process of its own.
// POSIX only: signals, and the hard link that makes a save write in place.
#ifndef _WIN32

#include <inic/platform/save_signals.h>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <inic/ini/ini_file.h>
#include <inic/tests/file_call_recorder.h>
#include <inic/tests/run_process.h>
#include <inic/tests/test_support.h>

namespace {

namespace fs = std::filesystem;

// Compiled, several blocks and enough keys for the save to run on threads (which a signal may
// land on); the file it is written over is longer.
std::string Text() {
  std::string text = "\xEF\xBB\xBF";
  for (int s = 0; s < 100; ++s) {
    text += "[section " + std::to_string(s) + "]\n";
    for (int k = 0; k < 90; ++k)
      text += "key" + std::to_string(k) + "=" + std::string(30, 'v') + "\n";
  }
  return text;
}

const std::string kOld(std::size_t{1} << 20, 'o');

struct Case {
  const char* name;
  bool installed;            // the handlers are in place
  std::vector<int> signals;  // sent, in turn, while the save is paused
  bool from_other_thread;    // delivered to a thread other than the one that writes
  bool save_fails;           // every write after the pause fails
  int ended_by;              // the signal the process ends by
  bool whole;                // the file holds the new content; else new bytes, then old ones
};

// Sends the signal to the process from a thread of its own while this one blocks it, so that
// the kernel delivers it there.
void SignalFromAnotherThread(int signal_number) {
  sigset_t set;
  ::sigemptyset(&set);
  ::sigaddset(&set, signal_number);
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([&] {
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::kill(::getpid(), signal_number);
  }).join();
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

// In the child: 0 when the save came to its end and no signal ended the process.
int SaveAndSignal(const Case& c, const std::string& text, const std::u16string& target) {
  if (c.installed) inic::platform::InstallSaveSignalHandlers();
  CRaIniFile document;
  if (!document.LoadFromMemory(text.data(), static_cast<std::uint32_t>(text.size()))) return 3;
  test::FileCallRecorder recorder;
  recorder.PauseAfterWrites(1, [&] {
    if (c.save_fails) recorder.LimitWrites(0);
    for (const int signal_number : c.signals) {
      if (c.from_other_thread) {
        SignalFromAnotherThread(signal_number);
      } else {
        ::kill(::getpid(), signal_number);
      }
    }
  });
  try {
    document.SaveBinary(target.c_str());
  } catch (const std::exception&) {
    return 1;
  }
  return 0;
}

// What a file written in place over kOld holds, in words.
std::string Shape(const std::string& now, const std::string& compiled) {
  if (now == compiled) return "the new bytes";
  if (now == kOld) return "the old bytes";
  std::size_t same = 0;
  while (same < now.size() && same < compiled.size() && now[same] == compiled[same]) ++same;
  if (same > 0 && now == compiled.substr(0, same) + kOld.substr(same)) {
    return "new bytes, then old ones";
  }
  return "other bytes, " + std::to_string(now.size()) + " of them";
}

TEST(SaveSignals, SignalsDuringAnInPlaceSaveWaitUntilTheFileIsWhole) {
  const std::string text = Text();
  test::ScratchDir dir;
  CRaIniFile document;
  ASSERT_TRUE(document.LoadFromMemory(text.data(), static_cast<std::uint32_t>(text.size())));
  ASSERT_TRUE(document.SaveBinary(dir.Wide("compiled.bin").c_str()));
  const std::string compiled = test::ReadBytes(dir / "compiled.bin");
  // Written in several blocks of 200,000 bytes, over a longer file.
  ASSERT_GT(compiled.size(), 400000u);
  ASSERT_LT(compiled.size(), kOld.size());

  const Case cases[] = {
      {"SIGTERM", true, {SIGTERM}, false, false, SIGTERM, true},
      {"SIGINT on another thread", true, {SIGINT}, true, false, SIGINT, true},
      {"SIGHUP", true, {SIGHUP}, false, false, SIGHUP, true},
      {"SIGTERM, then SIGINT", true, {SIGTERM, SIGINT}, false, false, SIGTERM, true},
      // A failed save in place leaves the file mixed, and then ends by the signal.
      {"SIGTERM and a failing write", true, {SIGTERM}, false, true, SIGTERM, false},
      // Without the handlers the signal ends the process at once.
      {"SIGTERM without the handlers", false, {SIGTERM}, false, false, SIGTERM, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteBytes(dir / "out.bin", kOld);
    // A second name makes the save one in place.
    fs::create_hard_link(dir / "out.bin", dir / "other.bin");
    const std::u16string target = dir.Wide("out.bin");
    const int status =
        test::WaitProcess(test::StartChild([&] { return SaveAndSignal(c, text, target); }));
    EXPECT_EQ(status, -c.ended_by);
    const std::string now = test::ReadBytes(dir / "out.bin");
    EXPECT_EQ(Shape(now, compiled), c.whole ? "the new bytes" : "new bytes, then old ones");
    EXPECT_EQ(test::ReadBytes(dir / "other.bin"), now);
    EXPECT_EQ(test::Listing(dir.path()),
              (std::vector<std::string>{"compiled.bin", "other.bin", "out.bin"}));
    fs::remove(dir / "other.bin");
  }
}

}  // namespace

#endif
