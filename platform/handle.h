// The handle of an open file, as the platform layer and the stg file hand it around.
#pragma once

#include <cstdint>

#include <inic/platform/export.h>

namespace inic::platform {

using HANDLE = void*;

// A handle with all bits set, as on Windows.
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(~std::uintptr_t{0});

}  // namespace inic::platform
