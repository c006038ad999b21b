/*
 * Brings the plaintext of a vault item into its normalized shape, and reads its folders and first
 * openable site. normalizeEntry copies the input and overwrites each known key with a value of
 * fixed type. textOr, isTrue and arrayOr turn missing or wrongly typed values into defaults, and
 * normalizedSites and normalizedFields rebuild the sites and custom fields. entryFolderIds and
 * firstOpenableSite only read an entry and give empty results for anything malformed.
 */
#include "vault/entry.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_set>

#include "core/failures.h"
#include "core/json_fields.h"

namespace kd {
namespace {

constexpr std::array<std::string_view, 6> kKinds{"login", "note", "card", "identity", "folder", "trust"};
constexpr std::array<std::string_view, 16> kTextKeys{
    "title",       "folder_id",   "username", "password",  "url",      "notes", "totp",  "cardholder",
    "card_number", "card_expiry", "card_cvv", "full_name", "document", "email", "phone", "address"};
constexpr std::array<std::string_view, 3> kSiteMatches{"domain", "exact", "never"};

template <std::size_t N>
bool isOneOf(const Json& value, const std::array<std::string_view, N>& allowed) {
  if (!value.is_string()) return false;
  const auto& text = value.get_ref<const Json::string_t&>();
  // A non-text value, such as a number, never matches an allowed text.
  return std::find(allowed.begin(), allowed.end(), text) != allowed.end();
}

// The value under `key` when it is a text, else "".
Json textOr(const Json& object, std::string_view key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? *found : Json("");
}

bool isTrue(const Json& object, std::string_view key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_boolean() && found->get<bool>();
}

// The array under `key`, or an empty array when there is none.
Json arrayOr(const Json& object, std::string_view key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_array() ? *found : Json::array();
}

Json normalizedSites(const Json& entry) {
  Json sites = arrayOr(entry, "uris");
  const auto given = entry.find("uris");
  // "url" becomes a site only when "uris" is missing or not an array; an empty "uris" array stays
  // empty.
  if (given == entry.end() || !given->is_array()) {
    // normalizeEntry has already set "url" to a text before calling this, so a string is found
    // here.
    const auto& url = entry.at("url").get_ref<const Json::string_t&>();
    if (!url.empty()) sites.push_back(Json{{"uri", url}, {"match", "domain"}});
  }
  Json result = Json::array();
  for (const Json& site : sites) {
    // Non-object sites are dropped; a missing or unknown match becomes "domain", and a missing uri
    // becomes "".
    if (!site.is_object()) continue;
    const auto match = site.find("match");
    const bool known = match != site.end() && isOneOf(*match, kSiteMatches);
    result.push_back(Json{{"uri", textOr(site, "uri")}, {"match", known ? *match : Json("domain")}});
  }
  return result;
}

Json normalizedFields(const Json& entry) {
  Json result = Json::array();
  for (const Json& field : arrayOr(entry, "fields")) {
    if (!field.is_object()) continue;
    result.push_back(Json{{"name", textOr(field, "name")},
                          {"value", textOr(field, "value")},
                          {"hidden", isTrue(field, "hidden")}});
  }
  return result;
}

}  // namespace

EntryData normalizeEntry(const Json& input) {
  if (!input.is_object()) throw TypeFailure(QStringLiteral("An entry must be a JSON object."));
  // operator[] keeps the position of a key that exists and appends one that does not.
  EntryData entry = input;
  entry["schema"] = 2;
  const auto kind = input.find("kind");
  // An unknown or non-text kind becomes "login".
  entry["kind"] = kind != input.end() && isOneOf(*kind, kKinds) ? *kind : Json("login");
  entry["favorite"] = isTrue(input, "favorite");
  // Each text key is overwritten in place, so a number under "title", for instance, becomes "".
  for (std::string_view key : kTextKeys) entry[std::string(key)] = textOr(input, key);
  // Folder ids and sites read `entry` after the text keys are coerced, so "folder_id" and "url"
  // are already texts there.
  entry["folder_ids"] = entryFolderIds(entry);
  entry["uris"] = normalizedSites(entry);
  entry["fields"] = normalizedFields(entry);
  return entry;
}

Json entryFolderIds(const Json& entry) {
  Json ids = Json::array();
  if (!entry.is_object()) return ids;
  std::unordered_set<std::string_view> seen;  // views into `entry`, which outlives the set
  const auto add = [&](const Json& id) {
    if (!id.is_string()) return;
    const auto& text = id.get_ref<const Json::string_t&>();
    // For example, folder_id "a" with folder_ids ["a", "", 3, "b"] gives ["a", "b"].
    if (!text.empty() && seen.insert(text).second) ids.push_back(id);
  };
  if (const auto first = entry.find("folder_id"); first != entry.end()) add(*first);
  if (const auto listed = entry.find("folder_ids"); listed != entry.end() && listed->is_array()) {
    for (const Json& id : *listed) add(id);
  }
  return ids;
}

QUrl firstOpenableSite(const Json& entry) {
  const auto sites = entry.find("uris");
  if (!entry.is_object() || sites == entry.end() || !sites->is_array()) return {};
  for (const Json& site : *sites) {
    QString text = record::qTextOrEmpty(site, "uri").trimmed();
    if (text.isEmpty()) continue;
    if (!text.contains(QStringLiteral("://"))) text.prepend(QStringLiteral("https://"));
    // StrictMode makes QUrl refuse a malformed address instead of repairing it, so isValid rejects
    // it and the next site is tried.
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && !url.host().isEmpty() &&
        (scheme == QLatin1String("https") || scheme == QLatin1String("http")))
      return url;
  }
  return {};
}

}  // namespace kd
