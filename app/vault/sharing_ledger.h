#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/json.h"

namespace kd {

// What this device has seen of the collections it belongs to, so that a service replaying an
// earlier state is noticed: per collection the highest key version and revision, per shared item
// the highest revision and whether it was deleted at that revision. It also keeps the permission
// the owner chose for each invitation sent from this device, which the grant signs later.
//
// The document ({"collections": {id: {"key_version", "revision", "items": {id: {"revision",
// "deleted"}}}}, "invitations": {collection id: {e-mail: permission}}}) is stored by the caller.
class SharingLedger {
 public:
  SharingLedger() = default;
  // A stored document; anything malformed starts an empty ledger.
  explicit SharingLedger(const Json& document);

  const Json& document() const { return m_document; }

  // Refuses, with rolledBack(), a collection state older than the one seen.
  void checkCollection(const std::string& collectionId, std::int64_t keyVersion, std::int64_t revision) const;
  // Refuses an item older than the one seen, an item whose deleted flag changed without a new
  // revision, and a seen item that the collection's item list leaves out.
  void checkItems(const std::string& collectionId, const Json& items) const;
  // Raises the marks to the collection's and its items' values.
  void record(const std::string& collectionId, std::int64_t keyVersion, std::int64_t revision,
              const Json& items);

  void rememberInvitation(const std::string& collectionId, const std::string& email,
                          const std::string& permission);
  std::optional<std::string> invitedPermission(const std::string& collectionId,
                                               const std::string& email) const;
  void forgetInvitation(const std::string& collectionId, const std::string& email);

  // "O serviço devolveu um estado anterior do compartilhamento. Nada foi alterado."
  static QString rolledBack();

 private:
  const Json* seenCollection(const std::string& collectionId) const;

  Json m_document = Json::object();
};

}  // namespace kd
