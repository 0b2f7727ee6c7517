// Marks the library's public API. Everything else is built with hidden visibility, so a shared
// library exports exactly what carries this mark. Every public header includes this one first,
// so a compile in an older language mode stops here, on the line that says why, instead of deep
// in a header.
#pragma once

#if (defined(_MSVC_LANG) && _MSVC_LANG < 202002L) || \
    (!defined(_MSVC_LANG) && (!defined(__cplusplus) || __cplusplus < 202002L))
#if defined(__clang__)
// Clang can make a warning fatal: the compile ends on this one line.
#pragma clang diagnostic fatal "-W#warnings"
#warning "inic's headers need C++20 (-std=c++20 or later)"
#endif
// GCC (and clang under -w) carries on after #error, into errors about the C++20 features the
// headers use; a missing include ends the compile at once, on the line after this message.
#error "inic's headers need C++20 (-std=c++20 or later)"
#include <inic_needs_cxx20>
#endif

#include <bit>

// Every layer takes UTF-16LE text and little-endian fields in place, as the host's own units and
// numbers (the decoders, the loader, the compiled format and its view): the system is built for
// little-endian hosts only, and says so here, in the header every part of it includes.
static_assert(std::endian::native == std::endian::little,
              "the system reads and writes its files' little-endian data in place");

#if defined(_WIN32)
#if defined(INIC_SHARED) && defined(INIC_BUILDING)
#define INIC_EXPORT __declspec(dllexport)
#elif defined(INIC_SHARED)
#define INIC_EXPORT __declspec(dllimport)
#else
#define INIC_EXPORT
#endif
#else
#define INIC_EXPORT __attribute__((visibility("default")))
#endif

// Marks a private member of an exported class that callers cannot reach, so that it stays out of
// the shared library's exports (a DLL exports the whole class).
#if defined(_WIN32)
#define INIC_LOCAL
#else
#define INIC_LOCAL __attribute__((visibility("hidden")))
#endif
