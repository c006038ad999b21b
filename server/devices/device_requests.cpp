/*
 * Keeps devices' requests for the vault key in the device_requests table, with login approvals and
 * pairings told apart by the kind column. createDeviceRequest inserts a request and
 * findDeviceRequest or ownDeviceRequest read it back. approveDeviceRequest writes the sealed key
 * once, and deleteDeviceRequest removes the row after the asking device has taken the key. A
 * request is pending while sealed_key is NULL and expires_at lies after the request's time. Old
 * rows are purged only when a new request is created.
 */
#include "server/devices/device_requests.h"

#include <sodium.h>

#include "server/http/http_error.h"
#include "server/http/json_fields.h"
#include "server/http/request.h"
#include "server/store/database.h"
#include "server/support/policy.h"
#include "server/support/secrets.h"
#include "server/vault/keyrings.h"

namespace kd::server {
namespace {

// Any kind other than Pairing is stored as "login". Every query filters on this text, so an id of
// one kind is unknown to the other kind's routes.
QString kindName(DeviceRequestKind kind) {
  return kind == DeviceRequestKind::Pairing ? QStringLiteral("pairing") : QStringLiteral("login");
}

// Expired requests are kept an hour so that a late poll hears "expired" rather than "unknown".
void purgeOld(Database& db, qint64 now) {
  // Example: a request expiring at T stays until the first request created after T plus one hour.
  db.query(QStringLiteral("DELETE FROM device_requests WHERE expires_at < ?"))
      .bind(now - policy::kHour)
      .exec();
}

[[noreturn]] void refuseUnknown() {
  throw HttpError(status::kNotFound,
                  QStringLiteral("Solicitação não encontrada. Peça uma nova autorização."));
}

// A sealed key handover: Base64 of a sealed box of a short JSON text.
QString sealedKeyOf(const Json& body) {
  // Called only for its checks, with the sealed-box overhead plus one and 4096 as bounds; its
  // result is dropped. What is stored is the Base64 text itself, capped at 8192 characters.
  base64Field(body, "sealed_key", crypto_box_SEALBYTES + 1, 4096);
  return textField(body, "sealed_key", 8192);
}

}  // namespace

void refuseExpiredRequest() {
  throw HttpError(status::kGone, QStringLiteral("A solicitação expirou. Peça uma nova autorização."));
}

QString publicKeyOf(const Json& body) {
  base64Field(body, "public_key", crypto_box_PUBLICKEYBYTES, crypto_box_PUBLICKEYBYTES);
  return textField(body, "public_key", 64);
}

DeviceRequest createDeviceRequest(Request& request, DeviceRequestKind kind, const QString& accountId,
                                  const QString& publicKey, const QString& deviceName,
                                  const QString& receiveSecretHash) {
  purgeOld(request.db(), request.now());
  // keyId and sealedKey start empty, which marks the request unanswered. Expiry is the request's
  // time plus the policy lifetime.
  DeviceRequest created{newId(),
                        accountId,
                        receiveSecretHash,
                        publicKey,
                        deviceName,
                        {},
                        {},
                        request.now() + policy::kDeviceRequestLife};
  request.db()
      .query(
          QStringLiteral("INSERT INTO device_requests (id, kind, account_id, receive_secret_hash, public_key,"
                         " device_name, created_at, expires_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"))
      .bind(created.id)
      .bind(kindName(kind))
      .bind(accountId.isEmpty() ? nullText() : QVariant(accountId))
      .bind(receiveSecretHash.isEmpty() ? nullText() : QVariant(receiveSecretHash))
      .bind(publicKey)
      .bind(deviceName)
      .bind(request.now())
      .bind(created.expiresAt)
      .exec();
  return created;
}

std::optional<DeviceRequest> findDeviceRequest(Database& db, DeviceRequestKind kind, const QString& id) {
  SqlQuery q = db.query(QStringLiteral(
      "SELECT id, account_id, receive_secret_hash, public_key, device_name, key_id, sealed_key, expires_at"
      " FROM device_requests WHERE id = ? AND kind = ?"));
  q.bind(id).bind(kindName(kind)).exec();
  if (!q.next()) return std::nullopt;
  return DeviceRequest{q.text(0), q.text(1), q.text(2), q.text(3),
                       q.text(4), q.text(5), q.text(6), q.integer(7)};
}

DeviceRequest ownDeviceRequest(Request& request, DeviceRequestKind kind, const QString& id) {
  const QString& accountId = request.accountId();
  const auto found = findDeviceRequest(request.db(), kind, id);
  // Another account's request gets the same 404 as an unknown id. Ownership is checked before
  // expiry, so others' expired requests also stay 404. A request expiring exactly now is already
  // 410.
  if (!found || found->accountId != accountId) refuseUnknown();
  if (found->expiresAt <= request.now()) refuseExpiredRequest();
  return *found;
}

Json pendingDeviceRequests(Request& request, DeviceRequestKind kind) {
  // Answered requests drop out of this list at once, before their device has picked up the key.
  SqlQuery q = request.db().query(
      QStringLiteral("SELECT id, device_name, public_key, created_at, expires_at FROM device_requests"
                     " WHERE account_id = ? AND kind = ? AND sealed_key IS NULL AND expires_at > ? ORDER BY "
                     "created_at, id"));
  q.bind(request.accountId()).bind(kindName(kind)).bind(request.now()).exec();
  Json list = Json::array();
  while (q.next()) {
    list.push_back({{"id", toUtf8(q.text(0))},
                    {"device_name", toUtf8(q.text(1))},
                    {"public_key", toUtf8(q.text(2))},
                    {"created_at", toUtf8(isoTime(q.integer(3)))},
                    {"expires_at", toUtf8(isoTime(q.integer(4)))}});
  }
  return {{"requests", std::move(list)}};
}

Json approveDeviceRequest(Request& request, DeviceRequestKind kind, const QString& id) {
  const Json& body = request.body();
  const QString keyId = textField(body, "key_id", 100);
  const QString sealedKey = sealedKeyOf(body);
  const DeviceRequest pending = ownDeviceRequest(request, kind, id);
  // A second answer is refused with 409 rather than overwriting the first sealed key. The check
  // and the UPDATE run inside the route's transaction.
  if (!pending.sealedKey.isEmpty())
    throw HttpError(status::kConflict, QStringLiteral("Esta solicitação já foi respondida."));
  requireCurrentKeyId(request.db(), request.accountId(), keyId);
  request.db()
      .query(QStringLiteral("UPDATE device_requests SET key_id = ?, sealed_key = ? WHERE id = ?"))
      .bind(keyId)
      .bind(sealedKey)
      .bind(id)
      .exec();
  return Json::object();
}

void deleteDeviceRequest(Database& db, const QString& id) {
  db.query(QStringLiteral("DELETE FROM device_requests WHERE id = ?")).bind(id).exec();
}

}  // namespace kd::server
