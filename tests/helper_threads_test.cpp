// The threads that share a job with the calling thread: a thread that cannot start, whether the
// system refuses it or its memory runs out, leaves its share to the others, and the threads that
// did start, waiting for work, are still stopped and joined.
// POSIX only: memory is failed through the test's own allocator, threads refused with a limit on
// the user's processes.
#ifndef _WIN32

#include <inic/platform/helper_threads.h>

#include <grp.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include <inic/tests/allocation_counter.h>
#include <inic/tests/run_process.h>

namespace {

constexpr unsigned kThreads = 4;

// Items shared out among the threads; each helper then waits until stopped, as the fillers of a
// load wait for runs that may still come.
class SharedJob {
 public:
  void Work() {
    runs_.fetch_add(1);
    for (int i = next_.fetch_add(1); i < kItems; i = next_.fetch_add(1)) done_.fetch_add(1);
  }
  void WorkAndWait() {
    Work();
    std::unique_lock<std::mutex> lock(mutex_);
    stopped_.wait(lock, [&] { return stop_; });
  }
  void Stop() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    stopped_.notify_all();
  }

  // Runs the job on up to kThreads threads, this one included; how many ran it.
  int Run() {
    {
      const inic::platform::HelperThreads helpers(
          kThreads, [this] { WorkAndWait(); }, [this] { Stop(); });
      Work();
    }
    EXPECT_EQ(done_.load(), kItems);
    return runs_.load();
  }

 private:
  static constexpr int kItems = 1000;
  std::atomic<int> next_{0};
  std::atomic<int> done_{0};
  std::atomic<int> runs_{0};
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stop_ = false;
};

TEST(ConcurrentHelperThreads, StartsThatRunOutOfMemoryLeaveTheirShareToTheOthers) {
  const test::Deadline deadline(60);
  // The room for the threads, then each thread's state: every one failed in turn, once and from
  // then on, before, between and after the threads that do start.
  for (const bool persistent : {false, true}) {
    std::uint64_t n = 1;
    for (; n < 100; ++n) {
      SCOPED_TRACE((persistent ? "from allocation " : "allocation ") + std::to_string(n));
      SharedJob job;
      bool failed = false;
      int runs = 0;
      {
        const test::AllocationScope scope({n, persistent});
        runs = job.Run();
        failed = scope.failed();
      }
      if (!failed) {
        EXPECT_EQ(runs, static_cast<int>(kThreads));
        break;
      }
      EXPECT_GE(runs, 1);
      EXPECT_LT(runs, static_cast<int>(kThreads));
    }
    EXPECT_GT(n, kThreads);  // the sweep reached the later threads' starts
  }
}

TEST(ConcurrentHelperThreads, ThreadsTheSystemRefusesLeaveTheJobToTheCallingThread) {
  const test::Deadline deadline(60);
  // In a child, as an unprivileged user (root's processes are not counted against the limit)
  // allowed one process: every thread it asks for is refused with EAGAIN.
  const int status = test::WaitProcess(test::StartChild([] {
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      return 125;
    }
    const rlimit one{1, 1};
    if (::setrlimit(RLIMIT_NPROC, &one) != 0) return 125;
    try {
      std::thread([] {}).join();
      return 124;  // the limit refuses nothing here
    } catch (const std::system_error&) {
    }
    SharedJob job;
    return job.Run() == 1 && !::testing::Test::HasFailure() ? 0 : 1;
  }));
  if (status == 124 || status == 125) GTEST_SKIP() << "threads cannot be refused here";
  EXPECT_EQ(status, 0);
}

}  // namespace

#endif
