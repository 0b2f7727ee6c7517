// What ReadFile and WriteFile do around their platform's own transfer loop, written once: the
// FileCallHooks records and budgets, and the handle and count checks that come with them.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace platform::hooks {

// The start of a call: records its size, sets *moved (when given) to 0 and, for a valid handle,
// sets granted to the bytes the budget lets it move, spending them. False, with
// ERROR_INVALID_HANDLE, for INVALID_HANDLE_VALUE.
bool BeginRead(HANDLE file, std::uint32_t bytesToRead, std::uint32_t* moved,
               std::uint32_t& granted);
bool BeginWrite(HANDLE file, std::uint32_t bytesToWrite, std::uint32_t* moved,
                std::uint32_t& granted);

// The end of a call that moved done bytes and met no error of its own: sets *moved (when given)
// and returns false, with the error of a call cut short by the budget, or true with
// ERROR_SUCCESS.
bool EndRead(std::uint32_t bytesToRead, std::uint32_t granted, std::uint32_t done,
             std::uint32_t* moved);
bool EndWrite(std::uint32_t bytesToWrite, std::uint32_t done, std::uint32_t* moved);

// Records a step of a save while recording; step is a string literal.
void NoteStep(const char* step);

}  // namespace platform::hooks
