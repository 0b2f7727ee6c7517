# The property checks, which the fuzz targets run and the tests replay on the corpora. They use
# the tests' own helpers for files and dumps.
set(INIC_FUZZ_PROPERTY_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/properties.cpp       # the targets' entry points, exceptions as faults
  ${CMAKE_CURRENT_LIST_DIR}/text_checks.cpp      # text loads against the model
  ${CMAKE_CURRENT_LIST_DIR}/compiled_checks.cpp  # compiled loads and round trips
  ${CMAKE_CURRENT_LIST_DIR}/view_check.cpp       # the compiled view against the document
  ${CMAKE_CURRENT_LIST_DIR}/content.cpp          # what a document holds, and its dumps
  ${CMAKE_CURRENT_LIST_DIR}/map_invariants.cpp   # the ordered hash maps' chains
  ${CMAKE_CURRENT_LIST_DIR}/text_model.cpp       # the text format's rules, line by line
  ${CMAKE_CURRENT_LIST_DIR}/oracle_decoding.cpp  # UTF-8 and UTF-16LE, decoded independently
  ${CMAKE_CURRENT_LIST_DIR}/compiled_reader.cpp  # the compiled format, read independently
)
