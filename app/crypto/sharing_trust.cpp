/*
 * Decides whether a shared collection's owner and member identities can be trusted, and makes and
 * checks ownership certificates. A certificate is the old owner's signature over a compact
 * payload: collection id, revision, key version, the old and new owner identities, and the member
 * list. The collection's ownership_chain is walked in order. Each certificate must verify, raise
 * the revision and start where the one before it ended, and at least one signer must be pinned by
 * the lookup. An identity is trusted when it is pinned directly or named at the end of such an
 * anchored chain.
 */
#include <sodium.h>

#include <algorithm>
#include <array>
#include <set>

#include "core/failures.h"
#include "core/json_fields.h"
#include "crypto/sharing_crypto.h"
#include "formats/base64.h"
#include "formats/domain_strings.h"

namespace kd {
namespace {

[[noreturn]] void invalidTransfer() {
  throw FormatFailure(QStringLiteral("Transferência de propriedade inválida."));
}

[[noreturn]] void invalidHistory() {
  throw FormatFailure(QStringLiteral("Histórico de propriedade inválido."));
}

// The identity fields of a record, in the order certificates write them.
Json identityOf(const Json& record) {
  // Only these four fields are copied, so extra fields of a member record, such as permission,
  // stay out of "to".
  return {{"user_id", textField(record, "user_id")},
          {"box_key", textField(record, "box_key")},
          {"sign_key", textField(record, "sign_key")},
          {"proof", textField(record, "proof")}};
}

// Whether the lookup's identity for the record's user is the record's identity.
bool pinned(const Json& record, const IdentityLookup& lookup) {
  const std::optional<Json> trusted = lookup(textField(record, "user_id"));
  // fingerprint runs checkIdentity, so an invalid trusted or presented record throws instead of
  // giving false.
  return trusted && SharingCrypto::fingerprint(*trusted) == SharingCrypto::fingerprint(record);
}

const Json& chainOf(const Json& collection) {
  static const Json kEmpty = Json::array();
  const auto found = collection.find("ownership_chain");
  // A missing or null chain counts as empty, which never yields an anchored end.
  if (found == collection.end() || found->is_null()) return kEmpty;
  if (!found->is_array()) throw TypeFailure(QStringLiteral("Registro malformado: ownership_chain."));
  return *found;
}

// The payload of the chain's last certificate, when every link verifies, each link starts where
// the one before ended, and some link was signed by an identity the user trusts; none otherwise
// (an empty chain, or one nobody trusted anywhere).
std::optional<Json> anchoredChainEnd(const Json& collection, const IdentityLookup& lookup) {
  const std::string& collectionId = textField(collection, "id");
  // Starting at 0 fits verifyOwnershipCertificate's rule that revision is at least 1. Revisions
  // must strictly rise, so 1, 3, 4 passes and 2, 2 fails.
  std::int64_t previousRevision = 0;
  std::optional<Json> last;
  bool anchored = false;
  for (const Json& certificate : chainOf(collection)) {
    Json payload = SharingCrypto::verifyOwnershipCertificate(certificate, collectionId);
    const std::int64_t revision = integerFieldRequired(payload, "revision");
    if (revision <= previousRevision) invalidHistory();
    const Json& from = objectField(payload, "from");
    // The first link's "from" is not compared with anything; every later link must start at the
    // previous link's "to".
    if (last && SharingCrypto::fingerprint(objectField(*last, "to")) != SharingCrypto::fingerprint(from))
      invalidHistory();
    // A pinned signer in any link anchors the whole chain. A chain of three whose only pinned
    // signer is in link two still yields link three's payload.
    if (pinned(from, lookup)) anchored = true;
    previousRevision = revision;
    last = std::move(payload);
  }
  return anchored ? last : std::nullopt;
}

}  // namespace

QString memberIdentityChanged() {
  return QStringLiteral("A identidade de um membro mudou. Confirme antes de renovar o acesso.");
}

Json SharingCrypto::ownershipCertificate(const SharingIdentity& own, const Json& collection,
                                         const Json& futureOwner) {
  Json members = Json::array();
  // Each member keeps its identity plus permission. A member missing any of these fields throws a
  // TypeFailure before anything is signed.
  for (const Json& member : arrayField(collection, "members"))
    members.push_back({{"user_id", textField(member, "user_id")},
                       {"permission", textField(member, "permission")},
                       {"box_key", textField(member, "box_key")},
                       {"sign_key", textField(member, "sign_key")},
                       {"proof", textField(member, "proof")}});
  // Revision and key_version are taken from the collection as it stands when the certificate is
  // made.
  const Json payload = {{"collection_id", textField(collection, "id")},
                        {"revision", integerFieldRequired(collection, "revision")},
                        {"key_version", integerFieldRequired(collection, "key_version")},
                        {"from", own.publicIdentity},
                        {"to", identityOf(futureOwner)},
                        {"members", std::move(members)}};
  // The exact serialised text is stored as the payload and is what gets signed, so verification
  // never depends on serialising the object again.
  std::string text = dumpJson(payload);
  const std::string message = domain::ownershipMessage(text);
  std::array<unsigned char, crypto_sign_BYTES> signature{};
  own.signSecretKey.read([&](std::span<const unsigned char> secret) {
    crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                         message.size(), secret.data());
  });
  return {{"payload", std::move(text)}, {"signature", toBase64(signature)}};
}

Json SharingCrypto::verifyOwnershipCertificate(const Json& certificate, std::string_view collectionId) {
  const std::string& text = textField(certificate, "payload");
  // The fields are parsed from the stored text itself, so the checked fields are the ones the
  // signature covers.
  Json payload = parseJson(text);
  if (!payload.is_object()) throw TypeFailure(QStringLiteral("Registro malformado: payload."));
  const Json& from = objectField(payload, "from");
  checkIdentity(from);
  checkIdentity(objectField(payload, "to"));
  const std::optional<std::int64_t> revision = record::integerField(payload, "revision");
  // The payload must name this collection, carry an integer revision of at least 1 and have a
  // members array. Otherwise the transfer is refused.
  if (!record::hasText(payload, "collection_id", collectionId) || !revision || *revision < 1 ||
      !payload.contains("members") || !payload.at("members").is_array())
    invalidTransfer();
  // The signer is the payload's own "from" identity, which has already been checked. Whether
  // "from" is trusted is left to the chain walk and the lookup.
  const std::vector<unsigned char> signature = fromBase64(textField(certificate, "signature"));
  const std::vector<unsigned char> signKey = fromBase64(textField(from, "sign_key"));
  const std::string message = domain::ownershipMessage(text);
  if (signature.size() != crypto_sign_BYTES ||
      crypto_sign_verify_detached(signature.data(), reinterpret_cast<const unsigned char*>(message.data()),
                                  message.size(), signKey.data()) != 0)
    invalidTransfer();
  // Each listed member must be a valid identity and appear only once by user id. Two entries for
  // the same user raise a FormatFailure even when their keys are identical.
  std::set<std::string> seen;
  for (const Json& member : payload.at("members")) {
    if (!member.is_object()) throw TypeFailure(QStringLiteral("Registro malformado: members."));
    checkIdentity(member);
    if (!seen.insert(textField(member, "user_id")).second)
      throw FormatFailure(QStringLiteral("Membros duplicados."));
  }
  return payload;
}

bool SharingCrypto::trustedOwner(const Json& collection, const Json& owner, const IdentityLookup& lookup) {
  checkIdentity(owner);
  // A pinned owner needs no chain. Otherwise the anchored chain's last "to" must have exactly this
  // owner's fingerprint.
  if (pinned(owner, lookup)) return true;
  const std::optional<Json> last = anchoredChainEnd(collection, lookup);
  return last && fingerprint(objectField(*last, "to")) == fingerprint(owner);
}

bool SharingCrypto::trustedMember(const Json& collection, const Json& member, const IdentityLookup& lookup) {
  // A confirmed identity decides the answer alone: it either matches the member or throws, and the
  // chain is never consulted.
  const std::optional<Json> confirmed = lookup(textField(member, "user_id"));
  if (confirmed) {
    // A confirmed identity is never overruled by what a certificate or the service says.
    if (fingerprint(*confirmed) != fingerprint(member)) throw FormatFailure(memberIdentityChanged());
    return true;
  }
  // Without a confirmed identity, the chain must be anchored and end at the collection's current
  // owner. A chain whose final "to" is some earlier owner gives members no trust.
  const std::optional<Json> last = anchoredChainEnd(collection, lookup);
  if (!last || fingerprint(objectField(*last, "to")) != fingerprint(objectField(collection, "owner")))
    return false;
  const std::string& memberId = textField(member, "user_id");
  const QString memberPrint = fingerprint(member);
  // The member must appear in the last certificate with the same user id and the same fingerprint.
  // An entry for that id with different keys does not count.
  return std::ranges::any_of(arrayField(*last, "members"), [&](const Json& listed) {
    return record::hasText(listed, "user_id", memberId) && fingerprint(listed) == memberPrint;
  });
}

}  // namespace kd
