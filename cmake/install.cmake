# Install rules, the CMake package, the pkg-config file and the Debian package.
include(CMakePackageConfigHelpers)

set(INIC_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/inic)

install(TARGETS inic_lib inic
  EXPORT inicTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILE_SET generated_headers DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
set_target_properties(inic PROPERTIES EXPORT_NAME compiler)

# The companion programs, exported as inic::check, inic::dump and inic::update, and the manual
# pages.
foreach(program IN ITEMS check dump update)
  install(TARGETS inic-${program} EXPORT inicTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set_target_properties(inic-${program} PROPERTIES EXPORT_NAME ${program})
endforeach()
# Each page's header names the version as @PROJECT_VERSION@; installed compressed, as man
# reads them and Debian wants them, without gzip's name and time so that the bytes repeat.
file(GLOB inic_man_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.1)
find_program(INIC_GZIP gzip DOC "gzip, for the installed manual pages and changelog")
mark_as_advanced(INIC_GZIP)
# inic_gzip(FILE): FILE.gz next to FILE, which is kept.
function(inic_gzip file)
  execute_process(COMMAND ${INIC_GZIP} -9nkf ${file} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot compress ${file} with ${INIC_GZIP}")
  endif()
endfunction()
foreach(page IN LISTS inic_man_pages)
  get_filename_component(name ${page} NAME)
  set(configured ${PROJECT_BINARY_DIR}/man/${name})
  configure_file(${page} ${configured} @ONLY)
  if(INIC_GZIP)
    inic_gzip(${configured})
    set(configured ${configured}.gz)
  endif()
  install(FILES ${configured} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# inic::strings, where it is built: the library, its header, its pkg-config module below.
if(INIC_BUILD_STRINGS)
  install(TARGETS inic_strings
    EXPORT inicTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
endif()
# What the package's config needs to know of this build.
set(INIC_HAS_STRINGS ${INIC_BUILD_STRINGS})
if(INIC_BUILD_STRINGS AND NOT BUILD_SHARED_LIBS)
  set(INIC_STRINGS_STATIC TRUE)
else()
  set(INIC_STRINGS_STATIC FALSE)
endif()

install(EXPORT inicTargets NAMESPACE inic:: DESTINATION ${INIC_CMAKE_DIR})
configure_package_config_file(cmake/inicConfig.cmake.in
  ${PROJECT_BINARY_DIR}/inicConfig.cmake
  INSTALL_DESTINATION ${INIC_CMAKE_DIR})
# Before 1.0 a minor release may break callers: a request for 0.3 takes any 0.3.x, never 0.2 or
# 0.4. The soname (CMakeLists.txt) follows the same rule.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/inicConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/inicConfig.cmake
  ${PROJECT_BINARY_DIR}/inicConfigVersion.cmake
  cmake/inicCompileStrings.cmake
  cmake/inicCompileStringsStep.cmake
  DESTINATION ${INIC_CMAKE_DIR})

# The pkg-config file names the prefix that the install goes to, known only when it runs
# (cmake --install --prefix, the package's /usr), so it is written then; its paths are plain,
# without the ../ that a path relative to the file would give.
if(IS_ABSOLUTE ${CMAKE_INSTALL_LIBDIR} OR IS_ABSOLUTE ${CMAKE_INSTALL_INCLUDEDIR})
  message(FATAL_ERROR "inic.pc needs CMAKE_INSTALL_LIBDIR and CMAKE_INSTALL_INCLUDEDIR relative "
                      "to the prefix")
endif()
set(INIC_PC_DEFINES "")
if(BUILD_SHARED_LIBS)
  set(INIC_PC_DEFINES " -DINIC_SHARED")
endif()
set(INIC_PC_PRIVATE_LIBS "")
if(WIN32)
  set(INIC_PC_PRIVATE_LIBS " -lshlwapi")
endif()
set(INIC_PC_PREFIX "@INIC_PC_PREFIX@")
configure_file(cmake/inic.pc.in ${PROJECT_BINARY_DIR}/inic.pc.in @ONLY)
install(CODE "
  get_filename_component(INIC_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\" ABSOLUTE)
  configure_file(\"${PROJECT_BINARY_DIR}/inic.pc.in\" \"${PROJECT_BINARY_DIR}/inic.pc\" @ONLY)")
install(FILES ${PROJECT_BINARY_DIR}/inic.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(INIC_BUILD_STRINGS)
  configure_file(cmake/inic-strings.pc.in ${PROJECT_BINARY_DIR}/inic-strings.pc.in @ONLY)
  install(CODE "
    get_filename_component(INIC_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\" ABSOLUTE)
    configure_file(\"${PROJECT_BINARY_DIR}/inic-strings.pc.in\" \"${PROJECT_BINARY_DIR}/inic-strings.pc\"
                   @ONLY)")
  install(FILES ${PROJECT_BINARY_DIR}/inic-strings.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()

# What a Debian package keeps in /usr/share/doc/inic, with the changelog.gz that Debian's tools
# read: one entry for this version, pointing to CHANGELOG.md. Its date honours
# SOURCE_DATE_EPOCH, as reproducible builds expect.
install(FILES README.md CHANGELOG.md cmake/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The README's links lead into docs/, so the pages go beside it.
install(DIRECTORY docs DESTINATION ${CMAKE_INSTALL_DOCDIR} FILES_MATCHING PATTERN "*.md")
set(INIC_PACKAGE_MAINTAINER "inic developers <inic@example.org>" CACHE STRING
    "Maintainer of the Debian package and author of its changelog entry: Name <address>")
if(NOT INIC_PACKAGE_MAINTAINER MATCHES "^[^<>@]+ <[^<>@ ]+@[^<>@ ]+\\.[^<>@ ]+>$")
  message(FATAL_ERROR "INIC_PACKAGE_MAINTAINER must read 'Name <user@host.domain>', not "
                      "'${INIC_PACKAGE_MAINTAINER}'")
endif()
if(INIC_GZIP)
  string(TIMESTAMP INIC_CHANGELOG_DATE "%a, %d %b %Y 00:00:00 +0000" UTC)
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/changelog CONTENT
"inic (${PROJECT_VERSION}) unstable; urgency=medium

  * Release ${PROJECT_VERSION}; its changes are in CHANGELOG.md.

 -- ${INIC_PACKAGE_MAINTAINER}  ${INIC_CHANGELOG_DATE}
")
  inic_gzip(${PROJECT_BINARY_DIR}/changelog)
  install(FILES ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

# cpack -G DEB. The dependencies are read from the binaries by dpkg-shlibdeps (package
# dpkg-dev), so they follow whatever the programs and the library really link.
# Only for inic itself: a project that embeds it and asks for its install rules keeps its own
# package settings.
if(PROJECT_IS_TOP_LEVEL)
  set(CPACK_PACKAGE_NAME inic)
  set(CPACK_PACKAGE_VENDOR "inic")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
      "INI file compiler and C++20 library for INI and compiled documents")
  set(CPACK_PACKAGE_DESCRIPTION
      "inic compiles INI files into a binary form that applications look up
without parsing. The package holds the compiler inic; inic-check, which reports
what a compile would drop or change and compares translations with their
source; inic-dump, which turns compiled files back into INI text; and the C++20
library with its headers, CMake package (with inic_compile_strings) and
pkg-config file.")
  set(CPACK_PACKAGE_CONTACT "${INIC_PACKAGE_MAINTAINER}")
  set(CPACK_STRIP_FILES ON)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION devel)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  if(INIC_BUILD_STRINGS)
    # What a program that links inic::strings builds against as well.
    set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libfmt-dev, libicu-dev")
  endif()
  if(BUILD_SHARED_LIBS)
    # The shlibs file and the ldconfig trigger of a package that ships a shared library.
    set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  endif()
  include(CPack)
endif()
