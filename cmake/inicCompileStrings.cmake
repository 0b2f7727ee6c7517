# inic_compile_strings(TARGET <target> [OUTPUT_DIRECTORY <dir>] SOURCES <file.ini>...
#                      [ENCODING <codeset>] [CHECK] [REFERENCE <source.ini>]
#                      [CHECK_OPTIONS <option>...])
#
# Compiles each INI file into <dir>/<name>.bin (by default in the current binary directory) as
# part of building <target>: again whenever the file or the compiler changes, without the
# compiler's message in the build log. A file that does not load (missing, empty, no text) fails
# the build with its name; the compiler itself reports that with status 0. A source that is
# neither there nor generated fails the configure.
#
# Files without a byte order mark are read in ENCODING (UTF-8 unless given), never in the
# builder's locale: each run is under LC_ALL=C.UTF-8, or for another codeset under a locale of
# the system's that has it, else one localedef makes in <build>/inic-locales (LOCPATH).
#
# With CHECK (which REFERENCE and CHECK_OPTIONS imply), inic-check -Werror -o checks and compiles
# each file in one run, compared with REFERENCE when given, with CHECK_OPTIONS after its own: a
# finding fails the build naming the file and line, with nothing compiled. Sections and keys missing from a translation stay warnings,
# since a locale chain serves them from another language; CHECK_OPTIONS -Werror=missing-key
# -Werror=missing-section make them errors; CHECK_OPTIONS --format qt-format (repeatable; any
# --format given replaces the default c-format and python-brace-format) picks the format
# languages whose placeholders are compared.
#
# The compiler is INIC_HOST_EXECUTABLE when set; otherwise the inic of this build or of the
# installed package; when cross-compiling, an inic found on the host (or, failing that, the
# target's own through CMAKE_CROSSCOMPILING_EMULATOR). The checker is found the same way, with
# INIC_CHECK_HOST_EXECUTABLE and inic-check.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/inicCompileStringsStep.cmake)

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

# Sets <prefix>_arguments to the step's -D arguments that run it under a locale of codeset
# encoding.
function(_inic_locale prefix encoding)
  string(TOLOWER "${encoding}" normal)
  string(REGEX REPLACE "[^a-z0-9]" "" normal "${normal}")
  if(normal STREQUAL "utf8")
    # Where C.UTF-8 is missing, the C locale is left, which inic reads as UTF-8 as well.
    set(${prefix}_arguments "-DINIC_LOCALE=C.UTF-8" PARENT_SCOPE)
    return()
  endif()
  if(CMAKE_HOST_WIN32)
    message(FATAL_ERROR "inic_compile_strings: ENCODING ${encoding} needs a build machine with "
                        "POSIX locales; on Windows the ANSI code page reads files without a byte "
                        "order mark, so give them one")
  endif()
  find_program(INIC_LOCALE_EXECUTABLE locale NO_CMAKE_FIND_ROOT_PATH
               DOC "locale, which lists the build machine's locales")
  find_program(INIC_LOCALEDEF_EXECUTABLE localedef NO_CMAKE_FIND_ROOT_PATH
               DOC "localedef, which makes a locale of an ENCODING the build machine lacks")
  mark_as_advanced(INIC_LOCALE_EXECUTABLE INIC_LOCALEDEF_EXECUTABLE)
  get_property(locale GLOBAL PROPERTY _inic_locale_${normal})
  if(NOT locale AND INIC_LOCALE_EXECUTABLE)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LOCPATH ${INIC_LOCALE_EXECUTABLE} -a
                    OUTPUT_VARIABLE names ERROR_QUIET)
    string(REGEX MATCHALL "[^\n]+" names "${names}")
    foreach(name IN LISTS names)
      if(name MATCHES "^[^.@]+\\.([^@]+)")
        string(TOLOWER "${CMAKE_MATCH_1}" codeset)
        string(REGEX REPLACE "[^a-z0-9]" "" codeset "${codeset}")
        if(codeset STREQUAL normal)
          set(locale "${name}")
          break()
        endif()
      endif()
    endforeach()
  endif()
  set(made "${CMAKE_BINARY_DIR}/inic-locales")
  set(arguments "-DINIC_ENCODING=${encoding}" "-DINIC_LOCALE_DIR=${made}"
                "-DINIC_LOCALEDEF=${INIC_LOCALEDEF_EXECUTABLE}"
                "-DINIC_LOCALE_PROGRAM=${INIC_LOCALE_EXECUTABLE}")
  if(NOT locale)
    if(NOT INIC_LOCALEDEF_EXECUTABLE)
      message(FATAL_ERROR "inic_compile_strings: ENCODING ${encoding}: the build machine has "
                          "no locale of that codeset and no localedef to make one")
    endif()
    # Made now, so that a codeset localedef does not know stops the configure; the build makes
    # it again should it go.
    set(INIC_ENCODING "${encoding}")
    set(INIC_LOCALE_DIR "${made}")
    set(INIC_LOCALEDEF "${INIC_LOCALEDEF_EXECUTABLE}")
    _inic_make_locale()
    set(locale "-")
  endif()
  set_property(GLOBAL PROPERTY _inic_locale_${normal} "${locale}")
  list(APPEND arguments "-DINIC_LOCALE=${locale}")
  set(${prefix}_arguments "${arguments}" PARENT_SCOPE)
endfunction()

# Deferred to the end of the directory, so that a source generated by a later command counts.
function(_inic_require_source input)
  get_source_file_property(generated "${input}" GENERATED)
  if(NOT EXISTS "${input}" AND NOT generated)
    message(SEND_ERROR "inic_compile_strings: no source ${input}")
  endif()
endfunction()

function(inic_compile_strings)
  cmake_parse_arguments(PARSE_ARGV 0 arg "CHECK" "TARGET;OUTPUT_DIRECTORY;REFERENCE;ENCODING"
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

  if(NOT arg_ENCODING)
    set(arg_ENCODING UTF-8)
  endif()
  _inic_locale(locale "${arg_ENCODING}")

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
    # A deferred call's arguments are evaluated when it runs: the path goes in as it is now.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _inic_require_source [==[${input}]==])")
    get_filename_component(name "${input}" NAME_WLE)
    set(output "${output_directory}/${name}.bin")
    if(output IN_LIST outputs)
      message(FATAL_ERROR "inic_compile_strings: two sources compile to ${output}")
    endif()
    file(RELATIVE_PATH shown ${CMAKE_BINARY_DIR} "${output}")
    add_custom_command(
      OUTPUT "${output}"
      COMMAND ${CMAKE_COMMAND} "-DINIC_COMPILER=${compiler_command}"
              "-DINIC_EMULATOR=${compiler_emulator}" ${locale_arguments} ${check_arguments}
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
