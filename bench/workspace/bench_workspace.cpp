// The workspace's list data for a 10,000-entry vault: building the catalog when the vault opens or
// its items change, and one keystroke in the search field (resolving the scope, filtering and
// ordering, and each listed row's source) for search texts of growing length. A keystroke has one frame (16
// ms) to stay smooth.

#include <benchmark/benchmark.h>

#include <QString>
#include <string>

#include "large_vault.h"
#include "vault/workspace_catalog.h"

namespace {

using kd::Json;
using kd::bench::largeVault;

void BM_BuildCatalog(benchmark::State& state) {
  const Json& items = largeVault();
  for (auto _ : state) {
    kd::WorkspaceCatalog catalog(items, Json::array(), Json::array());
    benchmark::DoNotOptimize(catalog.entries().data());
  }
}
BENCHMARK(BM_BuildCatalog)->Unit(benchmark::kMillisecond);

// The search field's text after each keystroke of "acme 12" (and of a text that matches nothing).
void BM_Keystroke(benchmark::State& state, const char* scope, std::string typed) {
  static const kd::WorkspaceCatalog catalog(largeVault(), Json::array(), Json::array());
  const QString search = QString::fromUtf8(typed);
  std::size_t listed = 0;
  for (auto _ : state) {
    const kd::WorkspaceSelection selection = catalog.select(QString::fromLatin1(scope));
    const auto entries = catalog.list(selection, QStringLiteral("all"), search);
    // Each row's second line names where the entry lives.
    for (const Json* entry : entries) benchmark::DoNotOptimize(catalog.source(*entry).size());
    listed = entries.size();
  }
  state.counters["listed"] = static_cast<double>(listed);
}

void registerKeystrokes() {
  const std::string word = "acme 12";
  for (std::size_t length = 0; length <= word.size(); ++length) {
    const std::string typed = word.substr(0, length);
    benchmark::RegisterBenchmark(("BM_Keystroke/all/\"" + typed + "\"").c_str(), BM_Keystroke, "all", typed)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::RegisterBenchmark("BM_Keystroke/all/\"zzz\"", BM_Keystroke, "all", std::string("zzz"))
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_Keystroke/folder-3/\"a\"", BM_Keystroke, "folder-3", std::string("a"))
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
