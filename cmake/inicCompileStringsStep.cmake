# One step of inic_compile_strings: compiles INIC_INPUT to INIC_OUTPUT with INIC_COMPILER (run
# through INIC_EMULATOR, '|'-separated, when set). Quiet when it works; otherwise fails naming
# the input. The compiler reports an input that does not load with status 0 and no output, so
# the output is removed first and must exist afterwards.
#
# With INIC_CHECKER (through INIC_CHECKER_EMULATOR), the checker compiles the input instead, in
# the run that checks it with the '|'-separated INIC_CHECK_OPTIONS, against INIC_REFERENCE when
# set: its findings are shown, and an error among them fails the step with nothing written.
#
# Either runs under LC_ALL=INIC_LOCALE, a locale of codeset INIC_ENCODING; "-" stands for the one
# INIC_LOCALEDEF makes in INIC_LOCALE_DIR, which is also taken when the system's
# (INIC_LOCALE_PROGRAM tells its codeset) no longer reads INIC_ENCODING. Included rather than
# run, the file only defines the function that makes it.

# Makes the locale inic.INIC_ENCODING in INIC_LOCALE_DIR unless it is there; one step at a time,
# since the steps of a parallel build would otherwise write it together.
function(_inic_make_locale)
  file(MAKE_DIRECTORY "${INIC_LOCALE_DIR}")
  file(LOCK "${INIC_LOCALE_DIR}" DIRECTORY GUARD FUNCTION)
  set(made "${INIC_LOCALE_DIR}/inic.${INIC_ENCODING}")
  if(EXISTS "${made}/LC_CTYPE")
    return()
  endif()
  if(NOT INIC_LOCALEDEF)
    message(FATAL_ERROR "inic_compile_strings: ENCODING ${INIC_ENCODING}: no locale of that "
                        "codeset, and no localedef to make one")
  endif()
  # Only the codeset matters; C's definitions come with glibc 2.35 and later, POSIX's before.
  foreach(definitions C POSIX)
    execute_process(
      COMMAND "${INIC_LOCALEDEF}" --no-warnings=ascii -i ${definitions} -f "${INIC_ENCODING}"
              "${made}"
      OUTPUT_VARIABLE said
      ERROR_VARIABLE said)
    if(EXISTS "${made}/LC_CTYPE")
      return()
    endif()
  endforeach()
  # Its errors, without the warnings about categories that do not matter here.
  string(REGEX MATCHALL "[^\n]*error[^\n]*" errors "${said}")
  if(errors)
    list(JOIN errors "; " said)
  endif()
  string(STRIP "${said}" said)
  message(FATAL_ERROR "inic_compile_strings: ENCODING ${INIC_ENCODING}: localedef makes no "
                      "locale of that codeset: ${said}")
endfunction()

# Sets codeset to the normalised name of the codeset that LC_ALL names now.
function(_inic_codeset_in_effect)
  execute_process(COMMAND "${INIC_LOCALE_PROGRAM}" charmap OUTPUT_VARIABLE name ERROR_QUIET)
  string(TOLOWER "${name}" name)
  string(REGEX REPLACE "[^a-z0-9]" "" name "${name}")
  set(codeset "${name}" PARENT_SCOPE)
endfunction()

if(NOT CMAKE_SCRIPT_MODE_FILE)
  return()
endif()
unset(ENV{LOCPATH})
set(ENV{LC_ALL} "${INIC_LOCALE}")
if(INIC_ENCODING AND NOT INIC_LOCALE STREQUAL "-")
  # The system's locales may be rebuilt between configure and build; without this one the
  # programs would fall back to C and read the file as UTF-8, silently.
  string(TOLOWER "${INIC_ENCODING}" wanted)
  string(REGEX REPLACE "[^a-z0-9]" "" wanted "${wanted}")
  _inic_codeset_in_effect()
  if(NOT codeset STREQUAL wanted)
    set(INIC_LOCALE "-")
  endif()
endif()
if(INIC_LOCALE STREQUAL "-")
  _inic_make_locale()
  set(ENV{LOCPATH} "${INIC_LOCALE_DIR}")
  set(ENV{LC_ALL} "inic.${INIC_ENCODING}")
endif()

string(REPLACE "|" ";" emulator "${INIC_EMULATOR}")
set(input "${INIC_INPUT}")
set(output "${INIC_OUTPUT}")
if(emulator)
  # An emulated program may see absolute paths its own way (Wine: drive letters); relative to
  # the working directory they mean the same to both sides.
  file(RELATIVE_PATH input "${CMAKE_CURRENT_BINARY_DIR}" "${INIC_INPUT}")
  file(RELATIVE_PATH output "${CMAKE_CURRENT_BINARY_DIR}" "${INIC_OUTPUT}")
endif()
file(REMOVE "${INIC_OUTPUT}")

if(INIC_CHECKER)
  string(REPLACE "|" ";" checker_emulator "${INIC_CHECKER_EMULATOR}")
  string(REPLACE "|" ";" options "${INIC_CHECK_OPTIONS}")
  set(checked "${INIC_INPUT}")
  set(compiled "${INIC_OUTPUT}")
  set(reference "${INIC_REFERENCE}")
  if(checker_emulator)
    file(RELATIVE_PATH checked "${CMAKE_CURRENT_BINARY_DIR}" "${INIC_INPUT}")
    file(RELATIVE_PATH compiled "${CMAKE_CURRENT_BINARY_DIR}" "${INIC_OUTPUT}")
    if(reference)
      file(RELATIVE_PATH reference "${CMAKE_CURRENT_BINARY_DIR}" "${INIC_REFERENCE}")
    endif()
  endif()
  if(reference)
    list(APPEND options --reference "${reference}")
  endif()
  execute_process(
    COMMAND ${checker_emulator} "${INIC_CHECKER}" ${options} -o "${compiled}" -- "${checked}"
    RESULT_VARIABLE status
    OUTPUT_VARIABLE said
    ERROR_VARIABLE said)
  string(STRIP "${said}" said)
  # The findings, which the checker prints on standard error, as they are, one a line, for
  # editors to annotate; warnings are left in the log as a compiler's are.
  if(said)
    message(NOTICE "${said}")
  endif()
  if(NOT status STREQUAL "0")
    message(FATAL_ERROR "${INIC_INPUT} fails its check (status ${status})")
  endif()
else()
  execute_process(
    COMMAND ${emulator} "${INIC_COMPILER}" "${input}" "${output}"
    RESULT_VARIABLE status
    OUTPUT_VARIABLE output
    ERROR_VARIABLE error)
  string(STRIP "${output}${error}" said)
  if(NOT status STREQUAL "0")
    message(FATAL_ERROR "cannot compile ${INIC_INPUT} (status ${status}): ${said}")
  endif()
endif()
if(NOT EXISTS "${INIC_OUTPUT}")
  message(FATAL_ERROR "${INIC_INPUT} did not load: an empty file, one without text, or none "
                      "at all (${said})")
endif()
