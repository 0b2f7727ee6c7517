# Install rules, the CMake package, the pkg-config file and the Debian package.
include(CMakePackageConfigHelpers)

set(INIC_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/inic)

install(TARGETS inic_lib inic
  EXPORT inicTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/inic
  FILE_SET generated_headers DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/inic)
set_target_properties(inic PROPERTIES EXPORT_NAME compiler)

# The companion programs, exported as inic::check, inic::dump and inic::update, and the manual
# pages.
foreach(program IN ITEMS check dump update)
  install(TARGETS inic-${program} EXPORT inicTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set_target_properties(inic-${program} PROPERTIES EXPORT_NAME ${program})
endforeach()
file(GLOB inic_man_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.1)
if(inic_man_pages)
  install(FILES ${inic_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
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

# What a Debian package keeps in /usr/share/doc/inic.
install(FILES README.md CHANGELOG.md cmake/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# cpack -G DEB. The dependencies are read from the binaries by dpkg-shlibdeps (package
# dpkg-dev), so they follow whatever the programs and the library really link.
# Only for inic itself: a project that embeds it and asks for its install rules keeps its own
# package settings.
if(PROJECT_IS_TOP_LEVEL)
  set(CPACK_PACKAGE_NAME inic)
  set(CPACK_PACKAGE_VENDOR "inic")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
      "INI file compiler and the C++20 library that reads and writes INI and compiled documents")
  set(CPACK_PACKAGE_CONTACT "inic developers <inic@localhost>" CACHE STRING
      "Maintainer named in the Debian package")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION devel)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  if(BUILD_SHARED_LIBS)
    # The shlibs file and the ldconfig trigger of a package that ships a shared library.
    set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  endif()
  include(CPack)
endif()
