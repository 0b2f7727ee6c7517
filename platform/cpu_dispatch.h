// Code that picks processor instructions beyond the baseline at run time, so that one package
// installs on every x86-64 processor and uses more where the processor has it.
#pragma once

// Put before a function that counts bits: the loader then gives it a version built for POPCNT
// where the processor has the instruction (Debian's amd64 baseline does not), else the baseline
// one. Only ELF targets have the loader's resolver functions this takes; elsewhere it is empty,
// and under ThreadSanitizer, whose runtime is not yet up when the loader runs the resolver.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define INIC_NO_RESOLVERS 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define INIC_NO_RESOLVERS 1
#endif
#if defined(__x86_64__) && defined(__ELF__) && !defined(INIC_NO_RESOLVERS) && \
    (defined(__clang__) ? __clang_major__ >= 14 : defined(__GNUC__))
#define INIC_POPCNT_CLONES __attribute__((target_clones("popcnt", "default")))
#else
#define INIC_POPCNT_CLONES
#endif
