// The test executable's own global operator new, which counts the allocations that the calling
// thread makes while a scope is armed and can make the Nth of them fail, once or from then on:
// the in-process half of the allocation-failure tests. Outside an armed scope, and on other
// threads, it is plain malloc. POSIX only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace test {

struct AllocationPlan {
  std::uint64_t fail_at = 0;  // 1 for the first allocation; 0 for none
  bool persistent = false;    // every allocation after fail_at fails too
};

// Counts this thread's allocations, and fails them as plan says, while it lives.
class AllocationScope {
 public:
  explicit AllocationScope(AllocationPlan plan = {});
  ~AllocationScope();
  AllocationScope(const AllocationScope&) = delete;
  AllocationScope& operator=(const AllocationScope&) = delete;

  std::uint64_t made() const;   // allocations asked for so far, failed ones included
  bool failed() const;          // whether any of them was failed
  std::size_t largest() const;  // the largest size asked for
  // The most bytes held at once by the blocks this thread allocated in the scope (as the heap
  // sized them), counting down what it frees.
  std::size_t peak() const;
};

}  // namespace test
