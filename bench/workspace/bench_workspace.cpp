// The workspace's list data for a realistic 10,000-item vault: building the catalog when the vault
// opens or its items change, and one keystroke in the search field (resolving the scope, filtering
// and ordering, and each listed row's source) for search texts of growing length. A keystroke has
// one frame (16 ms) to stay smooth.

#include <benchmark/benchmark.h>

#include <QString>
#include <string>

#include "realistic_vault.h"
#include "vault/workspace_catalog.h"

namespace {

using kd::Json;
using kd::bench::realisticVault;

void BM_BuildCatalog(benchmark::State& state) {
  const Json& items = realisticVault();
  for (auto _ : state) {
    kd::WorkspaceCatalog catalog(items, Json::array(), Json::array());
    benchmark::DoNotOptimize(catalog.entries().data());
  }
}
BENCHMARK(BM_BuildCatalog)->Unit(benchmark::kMillisecond);

// The search field's text after each keystroke of "acme (pe" (and of a text that matches nothing).
void BM_Keystroke(benchmark::State& state, const std::string& scope, std::string typed) {
  static const kd::WorkspaceCatalog catalog(realisticVault(), Json::array(), Json::array());
  const QString search = QString::fromUtf8(typed);
  std::size_t listed = 0;
  for (auto _ : state) {
    const kd::WorkspaceSelection selection = catalog.select(QString::fromStdString(scope));
    const auto entries = catalog.list(selection, QStringLiteral("all"), search);
    // Each row's second line names where the entry lives.
    for (const Json* entry : entries) benchmark::DoNotOptimize(catalog.source(*entry).size());
    listed = entries.size();
  }
  state.counters["listed"] = static_cast<double>(listed);
}

void registerKeystrokes() {
  const std::string word = "acme (pe";
  for (std::size_t length = 0; length <= word.size(); ++length) {
    const std::string typed = word.substr(0, length);
    benchmark::RegisterBenchmark(("BM_Keystroke/all/\"" + typed + "\"").c_str(), BM_Keystroke,
                                 std::string("all"), typed)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::RegisterBenchmark("BM_Keystroke/all/\"zzz\"", BM_Keystroke, std::string("all"),
                               std::string("zzz"))
      ->Unit(benchmark::kMicrosecond);
  // The items start with the folders.
  const std::string folder = realisticVault().at(3).at("id").get<std::string>();
  benchmark::RegisterBenchmark("BM_Keystroke/folder/\"a\"", BM_Keystroke, folder, std::string("a"))
      ->Unit(benchmark::kMicrosecond);
}

}  // namespace

int main(int argc, char** argv) {
  registerKeystrokes();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
