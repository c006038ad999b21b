/*
 * Keeps a JSON ledger of the highest collection and item marks seen, so that older states replayed
 * by the service are refused, plus the permission chosen for each invitation, keyed by a
 * normalised e-mail. checkCollection and checkItems only read the marks and throw FormatFailure
 * carrying rolledBack(); record raises them afterwards. Checking before recording matters at equal
 * item revisions, where record overwrites the deleted flag that checkItems would have compared.
 * Every write goes through objectAt, so a missing or malformed branch is replaced by an empty
 * object.
 */
#include "vault/sharing_ledger.h"

#include <algorithm>
#include <set>

#include "core/failures.h"
#include "core/json_fields.h"

namespace kd {
namespace {

std::string emailKey(const std::string& email) {
  return toUtf8(toQString(email).trimmed().toLower());
}

// The mark under `key` of a seen record; 0 when there is none.
std::int64_t markOf(const Json& seen, std::string_view key) {
  return record::integerField(seen, key).value_or(0);
}

// Any non-object value under `key`, missing ones included, is replaced by an empty object and its
// old content discarded, so callers can always index into the result.
Json& objectAt(Json& parent, const std::string& key) {
  Json& child = parent[key];
  if (!child.is_object()) child = Json::object();
  return child;
}

}  // namespace

SharingLedger::SharingLedger(const Json& document) {
  // Otherwise m_document keeps its empty default; the "invitations" branch is not inspected here.
  if (document.is_object() && objectOrEmpty(document, "collections").is_object()) m_document = document;
}

QString SharingLedger::rolledBack() {
  return QStringLiteral("O serviço devolveu um estado anterior do compartilhamento. Nada foi alterado.");
}

const Json* SharingLedger::seenCollection(const std::string& collectionId) const {
  const Json& collections = objectOrEmpty(m_document, "collections");
  const auto found = collections.find(collectionId);
  // Null for an unseen collection or a non-object entry; the pointer refers into m_document.
  return found != collections.end() && found->is_object() ? &*found : nullptr;
}

void SharingLedger::checkCollection(const std::string& collectionId, std::int64_t keyVersion,
                                    std::int64_t revision) const {
  const Json* seen = seenCollection(collectionId);
  // Each mark is compared on its own: with seen key_version 3 and revision 10, (3, 9) throws and
  // so does (4, 9). An unseen collection always passes.
  if (seen && (keyVersion < markOf(*seen, "key_version") || revision < markOf(*seen, "revision")))
    throw FormatFailure(rolledBack());
}

void SharingLedger::checkItems(const std::string& collectionId, const Json& items) const {
  const Json* seen = seenCollection(collectionId);
  // A collection never recorded has no marks to compare against.
  if (!seen) return;
  const Json& seenItems = objectOrEmpty(*seen, "items");
  std::set<std::string> listed;
  for (const Json& item : items) {
    const std::string& itemId = textField(item, "id");
    listed.insert(itemId);
    const auto mark = seenItems.find(itemId);
    // An item never seen before is new and is accepted without comparison.
    if (mark == seenItems.end()) continue;
    const std::int64_t revision = integerFieldRequired(item, "revision");
    const std::int64_t seenRevision = markOf(*mark, "revision");
    // With a seen mark of revision 5 and not deleted, revision 5 deleted throws, while revision 6
    // deleted passes.
    if (revision < seenRevision ||
        (revision == seenRevision && booleanField(item, "deleted") != record::isTrue(*mark, "deleted")))
      throw FormatFailure(rolledBack());
  }
  // Shared items are never removed one by one: a seen item missing from the list was hidden.
  for (const auto& [itemId, mark] : seenItems.items())
    if (!listed.contains(itemId)) throw FormatFailure(rolledBack());
}

void SharingLedger::record(const std::string& collectionId, std::int64_t keyVersion, std::int64_t revision,
                           const Json& items) {
  // Creates the collection entry and its parents on first use.
  Json& seen = objectAt(objectAt(m_document, "collections"), collectionId);
  // max keeps a mark from falling: a mark of 7 recorded with 5 stays 7.
  seen["key_version"] = std::max(keyVersion, markOf(seen, "key_version"));
  seen["revision"] = std::max(revision, markOf(seen, "revision"));
  Json& seenItems = objectAt(seen, "items");
  for (const Json& item : items) {
    Json& mark = objectAt(seenItems, textField(item, "id"));
    const std::int64_t itemRevision = integerFieldRequired(item, "revision");
    // An older item revision leaves both its revision and its deleted flag untouched.
    if (itemRevision < markOf(mark, "revision")) continue;
    mark["revision"] = itemRevision;
    mark["deleted"] = booleanField(item, "deleted");
  }
}

void SharingLedger::rememberInvitation(const std::string& collectionId, const std::string& email,
                                       const std::string& permission) {
  // A second invitation to the same normalised e-mail replaces the earlier permission.
  objectAt(objectAt(m_document, "invitations"), collectionId)[emailKey(email)] = permission;
}

std::optional<std::string> SharingLedger::invitedPermission(const std::string& collectionId,
                                                            const std::string& email) const {
  const Json& sent = objectOrEmpty(objectOrEmpty(m_document, "invitations"), collectionId);
  const std::string& permission = textOrEmpty(sent, emailKey(email));
  // An empty permission text reads as absent, so a permission remembered as "" is reported as
  // none.
  return permission.empty() ? std::nullopt : std::optional<std::string>(permission);
}

void SharingLedger::forgetInvitation(const std::string& collectionId, const std::string& email) {
  // Creates an empty "invitations" object even when there is nothing to forget.
  Json& invitations = objectAt(m_document, "invitations");
  const auto sent = invitations.find(collectionId);
  if (sent == invitations.end() || !sent->is_object()) return;
  sent->erase(emailKey(email));
  // Drops an emptied collection entry so the stored document does not accumulate empty objects.
  if (sent->empty()) invitations.erase(collectionId);
}

}  // namespace kd
