// The handle of an open file, as the platform layer and the stg file hand it around.
#pragma once

#include <bit>
#include <cstdint>

#include <inic/platform/export.h>

// Every layer takes UTF-16LE text and little-endian fields in place, as the host's own units and
// numbers (the decoders, the loader, the compiled format and its view): the system is built for
// little-endian hosts only, and says so here, in the header every part of it includes.
static_assert(std::endian::native == std::endian::little,
              "the system reads and writes its files' little-endian data in place");

namespace inic::platform {

using HANDLE = void*;

// A handle with all bits set, as on Windows.
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(~std::uintptr_t{0});

}  // namespace inic::platform
