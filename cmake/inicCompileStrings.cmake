# inic_compile_strings(TARGET <target> [OUTPUT_DIRECTORY <dir>] SOURCES <file.ini>...)
#
# Compiles each INI file into <dir>/<name>.bin (by default in the current binary directory) as
# part of building <target>: again whenever the file or the compiler changes, without the
# compiler's message in the build log. A file that does not load (missing, empty, no text) fails
# the build with its name; the compiler itself reports that with status 0.
#
# The compiler is INIC_HOST_EXECUTABLE when set; otherwise the inic of this build or of the
# installed package; when cross-compiling, an inic found on the host (or, failing that, the
# target's own through CMAKE_CROSSCOMPILING_EMULATOR).
include_guard(GLOBAL)

function(inic_compile_strings)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "TARGET;OUTPUT_DIRECTORY" "SOURCES")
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

  # The compiler: a command line (emulator first, if any) and what the step depends on.
  set(emulator "")
  if(INIC_HOST_EXECUTABLE)
    set(compiler "${INIC_HOST_EXECUTABLE}")
    set(compiler_dependency "${INIC_HOST_EXECUTABLE}")
  else()
    if(CMAKE_CROSSCOMPILING)
      find_program(INIC_HOST_EXECUTABLE inic NO_CMAKE_FIND_ROOT_PATH
                   DOC "The inic that runs on the build machine")
    endif()
    if(INIC_HOST_EXECUTABLE)
      set(compiler "${INIC_HOST_EXECUTABLE}")
      set(compiler_dependency "${INIC_HOST_EXECUTABLE}")
    elseif(TARGET inic::compiler AND (NOT CMAKE_CROSSCOMPILING OR CMAKE_CROSSCOMPILING_EMULATOR))
      set(compiler "$<TARGET_FILE:inic::compiler>")
      get_target_property(imported inic::compiler IMPORTED)
      get_target_property(aliased inic::compiler ALIASED_TARGET)
      if(imported)
        set(compiler_dependency "$<TARGET_FILE:inic::compiler>")
      else()
        set(compiler_dependency ${aliased})
      endif()
      if(CMAKE_CROSSCOMPILING)
        set(emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
      endif()
    else()
      message(FATAL_ERROR "inic_compile_strings: no inic that runs on this machine; "
                          "set INIC_HOST_EXECUTABLE to one")
    endif()
  endif()
  # A list cannot pass through one -D argument as it stands.
  string(REPLACE ";" "|" emulator "${emulator}")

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
      COMMAND ${CMAKE_COMMAND} "-DINIC_COMPILER=${compiler}" "-DINIC_EMULATOR=${emulator}"
              "-DINIC_INPUT=${input}" "-DINIC_OUTPUT=${output}" -P "${step}"
      DEPENDS "${input}" ${compiler_dependency} "${step}"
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
