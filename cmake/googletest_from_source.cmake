# GoogleTest for a cross build, which has no installed copy for its target: Debian's source
# package (googletest, /usr/src/googletest) built in this tree, with the targets that
# find_package(GTest) would give.
set(INIC_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources for cross builds")
if(NOT EXISTS ${INIC_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest sources at ${INIC_GOOGLETEST_SOURCE_DIR}: install googletest")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
# Windows threads are GoogleTest's own on this target; winpthreads would only add a dependency.
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
add_subdirectory(${INIC_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
if(NOT TARGET GTest::gtest)
  add_library(GTest::gtest ALIAS gtest)
  add_library(GTest::gtest_main ALIAS gtest_main)
endif()
