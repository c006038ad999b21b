// The workspace's list data for a 10,000-entry vault: building the catalog when the vault opens or
// its items change, and one keystroke in the search field (resolving the scope, filtering and
// ordering, and each listed row's source) for search texts of growing length. A keystroke has one frame (16
// ms) to stay smooth.

#include <benchmark/benchmark.h>

#include <QString>
#include <array>
#include <string>

#include "core/json.h"
#include "vault/workspace_catalog.h"

namespace {

using kd::Json;

constexpr int kEntries = 10000;
constexpr int kFolders = 40;

constexpr std::array<const char*, 24> kCompanies{"Acme",         "Banco Aurora",
                                                 "Correios",     "Drogaria Central",
                                                 "Estúdio Lima", "Farmácia Boa Saúde",
                                                 "Globo",        "Hospedagem",
                                                 "Itaú",         "Jornal do Povo",
                                                 "Kalunga",      "Livraria Cultura",
                                                 "Mercado",      "Netflix",
                                                 "Oficina",      "Padaria São João",
                                                 "Quintal",      "Rede Social",
                                                 "Spotify",      "Telefone",
                                                 "Universal",    "Vivo",
                                                 "Wiki Corp",    "Zoológico"};
constexpr std::array<const char*, 5> kKinds{"login", "login", "login", "note", "card"};

std::string slug(const std::string& name) {
  std::string result;
  for (char c : name) {
    if (c != ' ') result += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return result;
}

// A personal vault: folders, then entries with titles, user names, sites and a few notes, some
// filed in folders, some favourites, some in the trash.
Json personalItems() {
  Json items = Json::array();
  for (int folder = 0; folder < kFolders; ++folder) {
    items.push_back({{"id", "folder-" + std::to_string(folder)},
                     {"revision", 1},
                     {"data", {{"kind", "folder"}, {"title", "Pasta " + std::to_string(folder)}}}});
  }
  for (int entry = 0; entry < kEntries; ++entry) {
    const std::string company = kCompanies[entry % kCompanies.size()];
    const std::string site = "https://www." + slug(company) + ".example.com/conta/login";
    Json data{{"kind", kKinds[entry % kKinds.size()]},
              {"title", company + " " + std::to_string(entry)},
              {"username", "pessoa" + std::to_string(entry) + "@exemplo.com.br"},
              {"password", "s3nh@-" + std::to_string(entry * 7919)},
              {"uris", Json::array({{{"uri", site}, {"match", "domain"}}})},
              {"favorite", entry % 17 == 0}};
    if (entry % 3 == 0) data["folder_ids"] = Json::array({"folder-" + std::to_string(entry % kFolders)});
    if (entry % 5 == 0)
      data["notes"] = "Conta aberta em " + std::to_string(2000 + entry % 25) + ", ver contrato.";
    items.push_back({{"id", "entry-" + std::to_string(entry)},
                     {"revision", 1 + entry % 4},
                     {"deleted", entry % 50 == 0},
                     {"data", std::move(data)}});
  }
  return items;
}

const Json& fixtureItems() {
  static const Json items = personalItems();
  return items;
}

void BM_BuildCatalog(benchmark::State& state) {
  const Json& items = fixtureItems();
  for (auto _ : state) {
    kd::WorkspaceCatalog catalog(items, Json::array(), Json::array());
    benchmark::DoNotOptimize(catalog.entries().data());
  }
}
BENCHMARK(BM_BuildCatalog)->Unit(benchmark::kMillisecond);

// The search field's text after each keystroke of "acme 12" (and of a text that matches nothing).
void BM_Keystroke(benchmark::State& state, const char* scope, std::string typed) {
  static const kd::WorkspaceCatalog catalog(fixtureItems(), Json::array(), Json::array());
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
