#include "platform/memory.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/memory_map.h"

namespace platform {

LargeBuffer::LargeBuffer(std::size_t bytes) : size_(bytes) {
  data_ = MapLarge(bytes, mapped_);
  if (data_ == nullptr) data_ = ::operator new(bytes == 0 ? 1 : bytes);
}

LargeBuffer::LargeBuffer(LargeBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)) {}

LargeBuffer& LargeBuffer::operator=(LargeBuffer&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, 0);
  }
  return *this;
}

void LargeBuffer::Release() {
  if (data_ == nullptr) return;
  if (mapped_ != 0) {
    UnmapLarge(data_, mapped_);
  } else {
    ::operator delete(data_);
  }
  data_ = nullptr;
  size_ = 0;
  mapped_ = 0;
}

void LargeBuffer::TouchPages(unsigned threads) const noexcept {
  // Threads take runs of a huge page each, so that a thread held up elsewhere leaves the rest
  // to the others; a write every 4 KB reaches every page of any size the systems use.
  constexpr std::size_t kRun = std::size_t{2} << 20;
  constexpr std::size_t kPage = std::size_t{4} << 10;
  constexpr unsigned kMostThreads = 8;
  threads = std::min(threads, kMostThreads);
  if (threads < 2) return;
  auto* const bytes = static_cast<volatile char*>(data_);
  std::atomic<std::size_t> next{0};
  const auto touch = [&] {
    for (std::size_t run = next.fetch_add(kRun); run < size_; run = next.fetch_add(kRun)) {
      for (std::size_t i = run; i < std::min(run + kRun, size_); i += kPage) bytes[i] = 0;
    }
  };
  std::array<std::jthread, kMostThreads - 1> workers;
  for (unsigned t = 0; t + 1 < threads; ++t) {
    try {
      workers[t] = std::jthread(touch);
    } catch (const std::system_error&) {
      break;
    }
  }
  touch();
}

void LargeBuffer::ReleasePages(const void* from, const void* to) const noexcept {
  if (mapped_ == 0 || from >= to) return;
  const auto* start = static_cast<const char*>(data_);
  const auto* first = static_cast<const char*>(from);
  const auto* last = static_cast<const char*>(to);
  if (first < start || last > start + size_) return;
  ReleaseMappedPages(const_cast<char*>(first), static_cast<std::size_t>(last - first));
}

}  // namespace platform
