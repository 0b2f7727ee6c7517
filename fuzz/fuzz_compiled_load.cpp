/*
 * Runs the compiled-load check on each input the fuzzer supplies.
 */
#include <inic/fuzz/target_main.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::RunCheck(fuzz::CheckCompiledLoad, data, size);
}
