# inic_compile_strings(TARGET <target> [OUTPUT_DIRECTORY <dir>] SOURCES <file.ini>...
#                      [CHECK] [REFERENCE <source.ini>] [CHECK_OPTIONS <option>...])
#
# Compiles each INI file into <dir>/<name>.bin (by default in the current binary directory) as
# part of building <target>: again whenever the file or the compiler changes, without the
# compiler's message in the build log. A file that does not load (missing, empty, no text) fails
# the build with its name; the compiler itself reports that with status 0.
#
# With CHECK (which REFERENCE and CHECK_OPTIONS imply), inic-check -Werror first checks each
# file, compared with REFERENCE when given, with CHECK_OPTIONS after its own: a finding fails the
# build naming the file and line. Sections and keys missing from a translation stay warnings,
# since a locale chain serves them from another language; CHECK_OPTIONS -Werror=missing-key
# -Werror=missing-section make them errors.
#
# The compiler is INIC_HOST_EXECUTABLE when set; otherwise the inic of this build or of the
# installed package; when cross-compiling, an inic found on the host (or, failing that, the
# target's own through CMAKE_CROSSCOMPILING_EMULATOR). The checker is found the same way, with
# INIC_CHECK_HOST_EXECUTABLE and inic-check.
include_guard(GLOBAL)

# Sets <prefix>_command (emulator first, if any, '|'-separated so that it passes through one -D
# argument) and <prefix>_dependency to the program named program: the one in host_variable when
# set, else on the host when cross-compiling, else the target target.
function(_inic_host_program prefix program target host_variable)
  set(emulator "")
  if(NOT ${host_variable} AND CMAKE_CROSSCOMPILING)
    find_program(${host_variable} ${program} NO_CMAKE_FIND_ROOT_PATH
                 DOC "The ${program} that runs on the build machine")
  endif()
  if(${host_variable})
    set(command "${${host_variable}}")
    set(dependency "${${host_variable}}")
  elseif(TARGET ${target} AND (NOT CMAKE_CROSSCOMPILING OR CMAKE_CROSSCOMPILING_EMULATOR))
    set(command "$<TARGET_FILE:${target}>")
    get_target_property(imported ${target} IMPORTED)
    get_target_property(aliased ${target} ALIASED_TARGET)
    if(imported)
      set(dependency "$<TARGET_FILE:${target}>")
    else()
      set(dependency ${aliased})
    endif()
    if(CMAKE_CROSSCOMPILING)
      set(emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
    endif()
  else()
    message(FATAL_ERROR "inic_compile_strings: no ${program} that runs on this machine; "
                        "set ${host_variable} to one")
  endif()
  string(REPLACE ";" "|" emulator "${emulator}")
  set(${prefix}_command "${command}" PARENT_SCOPE)
  set(${prefix}_emulator "${emulator}" PARENT_SCOPE)
  set(${prefix}_dependency "${dependency}" PARENT_SCOPE)
endfunction()

function(inic_compile_strings)
  cmake_parse_arguments(PARSE_ARGV 0 arg "CHECK" "TARGET;OUTPUT_DIRECTORY;REFERENCE"
                        "SOURCES;CHECK_OPTIONS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "inic_compile_strings: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_TARGET OR NOT TARGET ${arg_TARGET})
    message(FATAL_ERROR "inic_compile_strings: TARGET must name an existing target")
  endif()
  if(NOT arg_SOURCES)
    message(FATAL_ERROR "inic_compile_strings: no SOURCES given")
  endif()
  set(output_directory ${CMAKE_CURRENT_BINARY_DIR})
  if(arg_OUTPUT_DIRECTORY)
    get_filename_component(output_directory "${arg_OUTPUT_DIRECTORY}" ABSOLUTE
                           BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
  endif()

  _inic_host_program(compiler inic inic::compiler INIC_HOST_EXECUTABLE)
  set(check_arguments "")
  set(check_dependencies "")
  if(arg_CHECK OR arg_REFERENCE OR arg_CHECK_OPTIONS)
    _inic_host_program(checker inic-check inic::check INIC_CHECK_HOST_EXECUTABLE)
    set(check_options -Werror -Wno-error=missing-key -Wno-error=missing-section)
    set(check_dependencies ${checker_dependency})
    if(arg_REFERENCE)
      get_filename_component(reference "${arg_REFERENCE}" ABSOLUTE
                             BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
      list(APPEND check_dependencies "${reference}")
      list(APPEND check_arguments "-DINIC_REFERENCE=${reference}")
    endif()
    list(APPEND check_options ${arg_CHECK_OPTIONS})
    string(REPLACE ";" "|" check_options "${check_options}")
    list(APPEND check_arguments "-DINIC_CHECKER=${checker_command}"
         "-DINIC_CHECKER_EMULATOR=${checker_emulator}" "-DINIC_CHECK_OPTIONS=${check_options}")
  endif()

  set(step "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/inicCompileStringsStep.cmake")
  set(outputs "")
  foreach(source IN LISTS arg_SOURCES)
    get_filename_component(input "${source}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    get_filename_component(name "${input}" NAME_WLE)
    set(output "${output_directory}/${name}.bin")
    if(output IN_LIST outputs)
      message(FATAL_ERROR "inic_compile_strings: two sources compile to ${output}")
    endif()
    file(RELATIVE_PATH shown ${CMAKE_BINARY_DIR} "${output}")
    add_custom_command(
      OUTPUT "${output}"
      COMMAND ${CMAKE_COMMAND} "-DINIC_COMPILER=${compiler_command}"
              "-DINIC_EMULATOR=${compiler_emulator}" ${check_arguments}
              "-DINIC_INPUT=${input}" "-DINIC_OUTPUT=${output}" -P "${step}"
      DEPENDS "${input}" ${compiler_dependency} ${check_dependencies} "${step}"
      COMMENT "Compiling strings ${shown}"
      VERBATIM)
    list(APPEND outputs "${output}")
  endforeach()

  # One target per call, so several calls may serve the same target.
  set(strings_target inic_strings_${arg_TARGET})
  set(number 1)
  while(TARGET ${strings_target})
    math(EXPR number "${number} + 1")
    set(strings_target inic_strings_${arg_TARGET}_${number})
  endwhile()
  add_custom_target(${strings_target} DEPENDS ${outputs})
  add_dependencies(${arg_TARGET} ${strings_target})
endfunction()
