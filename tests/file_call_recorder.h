// Stands between the platform's file calls and the system for the life of the object: records the
// sizes of ReadFile and WriteFile calls and the steps that make a save durable, can make the
// calls run short as a full disk or a file that shrank would, and can hold a save at a point.
// The system's calls are put back on the way out.
#pragma once

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include <inic/platform/file_calls.h>
#include <inic/platform/types.h>

namespace test {

class FileCallRecorder {
 public:
  FileCallRecorder() : found_(inic::platform::ActiveFileCalls()) {
    // Inside another recorder the system's calls are already known.
    if (found_.read_file != &Read) State().system = found_;
    State().Reset();
    auto& calls = inic::platform::ActiveFileCalls();
    calls.read_file = &Read;
    calls.write_file = &Write;
    calls.read_file_at = &ReadAt;
    calls.write_file_at = &WriteAt;
#ifndef _WIN32
    calls.fsync = &Flush;
    calls.renameat = &Rename;
    calls.ftruncate = &Truncate;
#endif
  }
  ~FileCallRecorder() {
    inic::platform::ActiveFileCalls() = found_;
    State().Reset();
  }
  FileCallRecorder(const FileCallRecorder&) = delete;
  FileCallRecorder& operator=(const FileCallRecorder&) = delete;

  // bytesToRead of each ReadFile and ReadFileAt, bytesToWrite of each WriteFile and WriteFileAt.
  const std::vector<std::uint32_t>& reads() const {
    return State().reads;
  }
  const std::vector<std::uint32_t>& writes() const {
    return State().writes;
  }
  // The steps that make a save durable, in order: "flush file", "rename", "flush directory",
  // "in place". Only the POSIX side takes them.
  const std::vector<const char*>& steps() const {
    return State().steps;
  }
  void Clear() {
    State().Clear();
  }
  // Bytes that ReadFile (or WriteFile) may still deliver in all; negative means no limit. A call
  // past the budget delivers what is left and then reports failure.
  void LimitReads(std::int64_t bytes) {
    State().read_budget = bytes;
  }
  void LimitWrites(std::int64_t bytes) {
    State().write_budget = bytes;
  }
  // Makes every WriteFileAt after the first succeeding ones fail as on a full disk, before
  // writing, while WriteFile goes on.
  void FailWritesAtOffsets(std::size_t succeeding) {
    const std::lock_guard<std::mutex> held(State().lock);
    State().fail_at_offsets = true;
    State().writes_at_before_failing = succeeding;
  }
  // How many WriteFileAt calls were made.
  std::size_t writes_at_offsets() const {
    const std::lock_guard<std::mutex> held(State().lock);
    return State().writes_at;
  }
  // Runs pause once, on the thread that made it, right after the next truncate (POSIX only), to
  // hold that save there while others run; the calls of other threads are recorded meanwhile.
  void PauseAfterTruncate(std::function<void()> pause) {
    const std::lock_guard<std::mutex> held(State().lock);
    State().after_truncate = std::move(pause);
  }
  // Runs pause once, on the thread that made it, right after the writes-th WriteFile from now
  // (counting from 1) has written to a file: a save is held there in the middle of its bytes.
  void PauseAfterWrites(std::size_t writes, std::function<void()> pause) {
    const std::lock_guard<std::mutex> held(State().lock);
    State().writes_before_pause = writes;
    State().after_writes = std::move(pause);
  }

 private:
  struct Log {
    inic::platform::FileCalls system{};
    std::vector<std::uint32_t> reads;
    std::vector<std::uint32_t> writes;
    std::vector<const char*> steps;
    std::int64_t read_budget = -1;
    std::int64_t write_budget = -1;
    std::function<void()> after_truncate;
    std::function<void()> after_writes;
    std::size_t writes_before_pause = 0;
    bool fail_at_offsets = false;
    std::size_t writes_at_before_failing = 0;
    std::size_t writes_at = 0;
    std::mutex lock;  // for the calls of several threads

    void Clear() {
      reads.clear();
      writes.clear();
      steps.clear();
      writes_at = 0;
    }
    void Reset() {
      Clear();
      read_budget = write_budget = -1;
      after_truncate = nullptr;
      after_writes = nullptr;
      fail_at_offsets = false;
    }
  };

  static Log& State() {
    static Log log;
    return log;
  }

  static std::uint32_t TakeFromBudget(std::int64_t& budget, std::uint32_t wanted) {
    if (budget < 0) return wanted;
    const auto granted = static_cast<std::uint32_t>(std::min<std::int64_t>(budget, wanted));
    budget -= granted;
    return granted;
  }

  static bool Read(inic::platform::HANDLE file, void* buffer, std::uint32_t bytesToRead,
                   std::uint32_t* bytesRead, void* overlapped) {
    Log& log = State();
    std::uint32_t granted = bytesToRead;
    {
      const std::lock_guard<std::mutex> held(log.lock);
      log.reads.push_back(bytesToRead);
      if (file != inic::platform::INVALID_HANDLE_VALUE)
        granted = TakeFromBudget(log.read_budget, granted);
    }
    if (file == inic::platform::INVALID_HANDLE_VALUE) {
      return log.system.read_file(file, buffer, bytesToRead, bytesRead, overlapped);
    }
    std::uint32_t done = 0;
    const bool ok = log.system.read_file(file, buffer, granted, &done, overlapped);
    if (bytesRead != nullptr) *bytesRead = done;
    if (!ok) return false;
    // Fewer bytes than granted mean the file ended; all of a grant the budget cut short, a failure.
    if (granted < bytesToRead && done == granted) {
      inic::platform::SetLastError(inic::platform::ERROR_READ_FAULT);
      return false;
    }
    return true;
  }

  static bool Write(inic::platform::HANDLE file, const void* buffer, std::uint32_t bytesToWrite,
                    std::uint32_t* bytesWritten, void* overlapped) {
    Log& log = State();
    std::uint32_t granted = bytesToWrite;
    {
      const std::lock_guard<std::mutex> held(log.lock);
      log.writes.push_back(bytesToWrite);
      if (file != inic::platform::INVALID_HANDLE_VALUE)
        granted = TakeFromBudget(log.write_budget, granted);
    }
    if (file == inic::platform::INVALID_HANDLE_VALUE) {
      return log.system.write_file(file, buffer, bytesToWrite, bytesWritten, overlapped);
    }
    std::uint32_t done = 0;
    const bool ok = log.system.write_file(file, buffer, granted, &done, overlapped);
    if (bytesWritten != nullptr) *bytesWritten = done;
    std::function<void()> pause;
    {
      const std::lock_guard<std::mutex> held(log.lock);
      if (log.after_writes && --log.writes_before_pause == 0) {
        pause = std::exchange(log.after_writes, nullptr);
      }
    }
    if (pause) pause();
    if (!ok) return false;
    if (done < bytesToWrite) {
      inic::platform::SetLastError(inic::platform::ERROR_DISK_FULL);
      return false;
    }
    return true;
  }

  // Takes from the same budget as ReadFile: a positional read past it reads what is left and
  // fails.
  static bool ReadAt(inic::platform::HANDLE file, std::uint64_t offset, void* buffer,
                     std::uint32_t bytesToRead, std::uint32_t* bytesRead) {
    Log& log = State();
    std::uint32_t granted = bytesToRead;
    {
      const std::lock_guard<std::mutex> held(log.lock);
      log.reads.push_back(bytesToRead);
      if (file != inic::platform::INVALID_HANDLE_VALUE)
        granted = TakeFromBudget(log.read_budget, granted);
    }
    std::uint32_t done = 0;
    const bool ok = log.system.read_file_at(file, offset, buffer, granted, &done);
    *bytesRead = done;
    if (!ok) return false;
    if (granted < bytesToRead && done == granted) {
      inic::platform::SetLastError(inic::platform::ERROR_READ_FAULT);
      return false;
    }
    return true;
  }

  // Takes from the same budget as WriteFile: a positional write past it writes what is left and
  // fails as a full disk.
  static bool WriteAt(inic::platform::HANDLE file, std::uint64_t offset, const void* buffer,
                      std::uint32_t bytesToWrite) {
    Log& log = State();
    std::uint32_t granted = bytesToWrite;
    {
      const std::lock_guard<std::mutex> held(log.lock);
      log.writes.push_back(bytesToWrite);
      const bool fail = log.fail_at_offsets && log.writes_at >= log.writes_at_before_failing;
      ++log.writes_at;
      if (fail) {
        inic::platform::SetLastError(inic::platform::ERROR_DISK_FULL);
        return false;
      }
      if (file != inic::platform::INVALID_HANDLE_VALUE)
        granted = TakeFromBudget(log.write_budget, granted);
    }
    if (!log.system.write_file_at(file, offset, buffer, granted)) return false;
    if (granted < bytesToWrite) {
      inic::platform::SetLastError(inic::platform::ERROR_DISK_FULL);
      return false;
    }
    return true;
  }

#ifndef _WIN32
  static void Step(const char* step) {
    const std::lock_guard<std::mutex> held(State().lock);
    State().steps.push_back(step);
  }
  static int Flush(int fd) {
    struct stat info;
    const bool directory = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
    Step(directory ? "flush directory" : "flush file");
    return State().system.fsync(fd);
  }
  static int Rename(int fromDirectory, const char* from, int toDirectory, const char* to) {
    Step("rename");
    return State().system.renameat(fromDirectory, from, toDirectory, to);
  }
  static int Truncate(int fd, off_t length) {
    Step("in place");
    const int result = State().system.ftruncate(fd, length);
    std::function<void()> pause;
    {
      const std::lock_guard<std::mutex> held(State().lock);
      pause = std::exchange(State().after_truncate, nullptr);
    }
    if (pause) pause();
    return result;
  }
#endif

  inic::platform::FileCalls found_;
};

}  // namespace test
