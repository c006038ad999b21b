// Reading the plaintexts of the 10,000-item vault, as opening a vault does: the JSON library's
// parser against the reader of decrypted documents, on the same texts.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/json.h"
#include "core/secret_json_reader.h"
#include "realistic_vault.h"

namespace {

const std::vector<std::string>& plaintexts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> all;
    for (const kd::Json& item : kd::bench::realisticVault()) all.push_back(kd::dumpJson(item.at("data")));
    return all;
  }();
  return texts;
}

template <kd::Json (*Parse)(std::string_view)>
void readItems(benchmark::State& state) {
  const std::vector<std::string>& texts = plaintexts();
  for (auto _ : state) {
    for (const std::string& text : texts) {
      kd::Json item = Parse(text);
      benchmark::DoNotOptimize(item);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}

}  // namespace

BENCHMARK(readItems<kd::parseJson>)->Name("library_parser")->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(readItems<kd::parseSecretJson>)
    ->Name("secret_reader")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5);
BENCHMARK_MAIN();
