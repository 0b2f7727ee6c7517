# One step of inic_compile_strings: compiles INIC_INPUT to INIC_OUTPUT with INIC_COMPILER (run
# through INIC_EMULATOR, '|'-separated, when set). Quiet when it works; otherwise fails naming
# the input. The compiler reports an input that does not load with status 0 and no output, so
# the output is removed first and must exist afterwards.
#
# With INIC_CHECKER (through INIC_CHECKER_EMULATOR), the input is first checked with the
# '|'-separated INIC_CHECK_OPTIONS, against INIC_REFERENCE when set: its findings are shown, and
# an error among them fails the step before anything is compiled.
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
  set(reference "${INIC_REFERENCE}")
  if(checker_emulator)
    file(RELATIVE_PATH checked "${CMAKE_CURRENT_BINARY_DIR}" "${INIC_INPUT}")
    if(reference)
      file(RELATIVE_PATH reference "${CMAKE_CURRENT_BINARY_DIR}" "${INIC_REFERENCE}")
    endif()
  endif()
  if(reference)
    list(APPEND options --reference "${reference}")
  endif()
  execute_process(
    COMMAND ${checker_emulator} "${INIC_CHECKER}" ${options} -- "${checked}"
    RESULT_VARIABLE status
    OUTPUT_VARIABLE findings
    ERROR_VARIABLE error)
  string(STRIP "${findings}${error}" said)
  # As they are, one a line, for editors to annotate; warnings are left in the log as a
  # compiler's are.
  if(said)
    message(NOTICE "${said}")
  endif()
  if(NOT status STREQUAL "0")
    message(FATAL_ERROR "${INIC_INPUT} fails its check (status ${status})")
  endif()
endif()

execute_process(
  COMMAND ${emulator} "${INIC_COMPILER}" "${input}" "${output}"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE error)
string(STRIP "${output}${error}" said)
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "cannot compile ${INIC_INPUT} (status ${status}): ${said}")
endif()
if(NOT EXISTS "${INIC_OUTPUT}")
  message(FATAL_ERROR "${INIC_INPUT} did not load: an empty file, one without text, or none "
                      "at all (${said})")
endif()
