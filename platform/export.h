// Marks the library's public API. Everything else is built with hidden visibility, so a shared
// library exports exactly what carries this mark.
#pragma once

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
