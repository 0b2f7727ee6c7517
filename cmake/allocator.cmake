# Which allocator the executables link: the one place that decides it.
#
# mimalloc (Debian's libmimalloc-dev) serves the millions of small strings a compile makes and
# frees faster than the C library's heap and can back them with huge pages. The library itself
# never chooses: a program that embeds it keeps its own allocator. Sanitizer and fuzz builds keep
# the sanitizer's allocator, which checks every access; Windows builds use the system's.
# auto takes mimalloc where it is installed and says so when it falls back, so that a machine
# without it still builds.
set(INIC_ALLOCATOR "auto" CACHE STRING "Allocator of the inic executables: auto, mimalloc or system")
set_property(CACHE INIC_ALLOCATOR PROPERTY STRINGS auto mimalloc system)

set(inic_allocator_effective "${INIC_ALLOCATOR}")
if(INIC_ALLOCATOR STREQUAL "auto")
  set(inic_allocator_effective "system")
  if(NOT (WIN32 OR INIC_SANITIZE OR INIC_SANITIZE_THREAD OR INIC_BUILD_FUZZ))
    find_package(mimalloc CONFIG QUIET)
    if(mimalloc_FOUND)
      set(inic_allocator_effective "mimalloc")
    else()
      message(STATUS "inic: mimalloc not found (Debian: libmimalloc-dev); the executables use "
                     "the system allocator")
    endif()
  endif()
elseif(INIC_ALLOCATOR STREQUAL "mimalloc")
  # The fuzz targets instrument the whole build with AddressSanitizer too.
  if(WIN32 OR INIC_SANITIZE OR INIC_SANITIZE_THREAD OR INIC_BUILD_FUZZ)
    set(inic_allocator_effective "system")
  else()
    find_package(mimalloc CONFIG QUIET)
    if(NOT mimalloc_FOUND)
      message(FATAL_ERROR "INIC_ALLOCATOR=mimalloc needs libmimalloc-dev "
                          "(.ci/install-packages.sh libmimalloc-dev), or configure with "
                          "-DINIC_ALLOCATOR=system")
    endif()
  endif()
elseif(NOT INIC_ALLOCATOR STREQUAL "system")
  message(FATAL_ERROR "INIC_ALLOCATOR must be auto, mimalloc or system, not '${INIC_ALLOCATOR}'")
endif()
message(STATUS "inic allocator: ${inic_allocator_effective}")

# Links the chosen allocator into an executable target and tells its sources which one it is.
function(inic_use_allocator target)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/driver/allocator.cpp)
  if(inic_allocator_effective STREQUAL "mimalloc")
    target_link_libraries(${target} PRIVATE mimalloc)
    target_compile_definitions(${target} PRIVATE INIC_ALLOCATOR_MIMALLOC=1)
  endif()
endfunction()
