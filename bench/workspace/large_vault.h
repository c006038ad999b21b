/*
 * Builds a fixed vault of 40 folder items followed by 10,000 entry items as one Json array, in the
 * shape the session holds after unlocking. Every field of an entry is derived from its index by
 * modulo arithmetic, so each run produces identical items. largeVaultItems builds a fresh array on
 * each call, while largeVault builds it once and hands every caller the same array.
 */
#pragma once

// A personal vault of 10,000 entries as the session holds it once unlocked (items with their
// decrypted "data"), shared by the workspace benchmarks.

#include <array>
#include <cctype>
#include <string>

#include "core/json.h"

namespace kd::bench {

constexpr int kLargeVaultEntries = 10000;
constexpr int kLargeVaultFolders = 40;

// Drops spaces only and lower-cases what is left, so "Wiki Corp" becomes "wikicorp"; other
// punctuation is kept.
inline std::string slug(const std::string& name) {
  std::string result;
  for (char c : name) {
    // The cast to unsigned char matters because passing std::tolower a negative char, such as a
    // byte of a UTF-8 accented letter, is undefined behaviour.
    if (c != ' ') result += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return result;
}

// Folders, then entries with titles, user names, sites and a few notes, some filed in folders,
// some favourites, some in the trash.
inline Json largeVaultItems() {
  static constexpr std::array<const char*, 24> companies{"Acme",         "Banco Aurora",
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
  // "login" appears three times, so entry % 5 gives logins for 0 to 2, a note for 3 and a card for
  // 4, which makes 60% of entries logins.
  static constexpr std::array<const char*, 5> kinds{"login", "login", "login", "note", "card"};
  Json items = Json::array();
  for (int folder = 0; folder < kLargeVaultFolders; ++folder) {
    items.push_back({{"id", "folder-" + std::to_string(folder)},
                     {"revision", 1},
                     {"data", {{"kind", "folder"}, {"title", "Pasta " + std::to_string(folder)}}}});
  }
  for (int entry = 0; entry < kLargeVaultEntries; ++entry) {
    // Companies repeat every 24 entries. For example, entry 25 takes index 1, "Banco Aurora", and
    // its title becomes "Banco Aurora 25".
    const std::string company = companies[entry % companies.size()];
    const std::string site = "https://www." + slug(company) + ".example.com/conta/login";
    Json data{{"kind", kinds[entry % kinds.size()]},
              {"title", company + " " + std::to_string(entry)},
              {"username", "pessoa" + std::to_string(entry) + "@exemplo.com.br"},
              {"password", "s3nh@-" + std::to_string(entry * 7919)},
              {"uris", Json::array({{{"uri", site}, {"match", "domain"}}})},
              {"favorite", entry % 17 == 0}};
    // Every third entry is filed in the folder entry % 40. For example, entry 3 goes to folder-3
    // and entry 42 to folder-2.
    if (entry % 3 == 0)
      data["folder_ids"] = Json::array({"folder-" + std::to_string(entry % kLargeVaultFolders)});
    if (entry % 5 == 0)
      data["notes"] = "Conta aberta em " + std::to_string(2000 + entry % 25) + ", ver contrato.";
    items.push_back({{"id", "entry-" + std::to_string(entry)},
                     {"revision", 1 + entry % 4},
                     {"deleted", entry % 50 == 0},
                     {"data", std::move(data)}});
  }
  return items;
}

// The vault built once per program.
inline const Json& largeVault() {
  // A function-local static is built on the first call, with initialization that C++ makes
  // thread-safe; later calls return the same object without rebuilding it.
  static const Json items = largeVaultItems();
  return items;
}

}  // namespace kd::bench
