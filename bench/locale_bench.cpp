// The user's locale list from a long LANGUAGE: the time grows with its length, not its square.
#include <benchmark/benchmark.h>

#include <string>

#include <inic/stg/locale_environment.h>

namespace {

void LocaleListFromLanguage(benchmark::State& state) {
  kel::stg::locale_environment environment;
  environment.lang = u"C.UTF-8";
  const auto count = static_cast<int>(state.range(0));
  for (int i = 0; i < count; ++i) {
    if (i != 0) environment.language += u':';
    const std::string name = "l" + std::to_string(i) + "_AT.UTF-8";
    environment.language.append(name.begin(), name.end());
  }
  for (auto _ : state) benchmark::DoNotOptimize(kel::stg::locales_from(environment));
  state.SetComplexityN(count);
}
BENCHMARK(LocaleListFromLanguage)
    ->RangeMultiplier(4)
    ->Range(1250, 20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace
