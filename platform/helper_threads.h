// Threads that run one job beside the calling thread, for work the job itself shares out.
#pragma once

#include <functional>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace inic::platform {

// Starts up to count - 1 threads, each running job once. A thread that cannot be started (the
// system refuses it, or the memory for it or its bookkeeping cannot be had) leaves its share to
// the others, so the calling thread must run the job too; construction never raises. On the way
// out stop, where given, is called first, to wake threads that wait for more work, and then
// every thread is joined.
class HelperThreads {
 public:
  template <class Job>
  HelperThreads(unsigned count, const Job& job, std::function<void()> stop = nullptr)
      : stop_(std::move(stop)) {
    // Room first: a growth that failed after a thread had started would leave it unjoined.
    try {
      threads_.reserve(count > 1 ? count - 1 : 0);
    } catch (const std::bad_alloc&) {
      return;
    }
    for (unsigned t = 1; t < count; ++t) {
      // std::jthread allocates before it asks the system for a thread, so memory that runs out
      // refuses a thread too. Nothing may leave the constructor: the threads already started
      // would be joined without stop, and one waiting for work would wait for ever.
      try {
        threads_.emplace_back(job);
      } catch (const std::system_error&) {
        break;
      } catch (const std::bad_alloc&) {
        break;
      }
    }
  }
  ~HelperThreads() {
    if (stop_) stop_();
    threads_.clear();
  }
  HelperThreads(const HelperThreads&) = delete;
  HelperThreads& operator=(const HelperThreads&) = delete;

 private:
  std::function<void()> stop_;
  std::vector<std::jthread> threads_;
};

}  // namespace inic::platform
