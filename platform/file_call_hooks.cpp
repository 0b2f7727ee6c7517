/*
 * Wraps a platform's transfer loop with recording and byte budgets held in one process-wide
 * object. A transfer begins by logging its size and obtaining a grant, moves at most that many
 * bytes, then reports the count to the matching end function, which sets the last error and the
 * result.
 */
#include "platform/file_call_hooks.h"

#include <algorithm>
#include <vector>

#include "platform/file_api.h"

namespace platform {

FileCallHooks& GetFileCallHooks() {
  static FileCallHooks hooks;
  return hooks;
}

namespace hooks {
namespace {

// Takes what a call may still move under a budget; negative means no limit.
std::uint32_t TakeFromBudget(std::int64_t& budget, std::uint32_t wanted) {
  if (budget < 0) return wanted;
  // The minimum is taken in 64 bits and never exceeds wanted, so the cast loses nothing. A budget
  // of 10 grants two requests for 8 bytes 8 and then 2; after that it grants 0.
  const auto granted = static_cast<std::uint32_t>(std::min<std::int64_t>(budget, wanted));
  budget -= granted;
  return granted;
}

bool Begin(HANDLE file, std::uint32_t wanted, std::uint32_t* moved, std::vector<std::uint32_t>& log,
           std::int64_t& budget, std::uint32_t& granted) {
  // Logging comes before the handle check, so a rejected call is recorded too, though it spends no
  // budget.
  if (GetFileCallHooks().record) log.push_back(wanted);
  if (moved != nullptr) *moved = 0;
  if (file == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  granted = TakeFromBudget(budget, wanted);
  return true;
}

}  // namespace

bool BeginRead(HANDLE file, std::uint32_t bytesToRead, std::uint32_t* moved,
               std::uint32_t& granted) {
  auto& calls = GetFileCallHooks();
  return Begin(file, bytesToRead, moved, calls.reads, calls.read_budget, granted);
}

bool BeginWrite(HANDLE file, std::uint32_t bytesToWrite, std::uint32_t* moved,
                std::uint32_t& granted) {
  auto& calls = GetFileCallHooks();
  return Begin(file, bytesToWrite, moved, calls.writes, calls.write_budget, granted);
}

bool EndRead(std::uint32_t bytesToRead, std::uint32_t granted, std::uint32_t done,
             std::uint32_t* moved) {
  if (moved != nullptr) *moved = done;
  // Fewer bytes than granted mean the file ended; all of a grant the budget cut short, a failure.
  if (granted < bytesToRead && done == granted) {
    // With 100 bytes wanted and 30 granted, 30 done fails here, while 20 done counts as end of
    // file and succeeds.
    SetLastError(ERROR_READ_FAULT);
    return false;
  }
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool EndWrite(std::uint32_t bytesToWrite, std::uint32_t done, std::uint32_t* moved) {
  if (moved != nullptr) *moved = done;
  // A write has no end of file to explain a shortfall, so any missing byte is a failure.
  if (done < bytesToWrite) {
    SetLastError(ERROR_DISK_FULL);
    return false;
  }
  SetLastError(ERROR_SUCCESS);
  return true;
}

void NoteStep(const char* step) {
  auto& calls = GetFileCallHooks();
  if (calls.record) calls.steps.push_back(step);
}

}  // namespace hooks
}  // namespace platform
