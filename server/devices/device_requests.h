#pragma once

#include <QString>
#include <optional>

#include "core/json.h"

namespace kd::server {

class Database;
class Request;

// A device asking for the vault key: a login approval (from a signed-out device, found by
// e-mail) or a pairing (from a signed-in device). Both live a few minutes, are listed only to
// their account, and are answered once with the sealed key.
enum class DeviceRequestKind { LoginApproval, Pairing };

struct DeviceRequest {
  QString id;
  QString accountId;  // empty for a login approval whose e-mail matched no account
  QString receiveSecretHash;
  QString publicKey;
  QString deviceName;
  QString keyId;
  QString sealedKey;  // empty until answered
  qint64 expiresAt = 0;
};

// The requesting device's "public_key": Base64 of a 32-byte X25519 key.
QString publicKeyOf(const Json& body);

DeviceRequest createDeviceRequest(Request& request, DeviceRequestKind kind, const QString& accountId,
                                  const QString& publicKey, const QString& deviceName,
                                  const QString& receiveSecretHash);

std::optional<DeviceRequest> findDeviceRequest(Database& db, DeviceRequestKind kind, const QString& id);

// The request `id` of the signed-in account; 404 when it is another account's or unknown, 410
// when it has expired.
DeviceRequest ownDeviceRequest(Request& request, DeviceRequestKind kind, const QString& id);

// {"requests": [{"id", "device_name", "public_key", "created_at", "expires_at"}]}: the signed-in
// account's unanswered, unexpired requests, oldest first.
Json pendingDeviceRequests(Request& request, DeviceRequestKind kind);

// Stores the answer {"key_id", "sealed_key"} to one of the account's pending requests.
Json approveDeviceRequest(Request& request, DeviceRequestKind kind, const QString& id);

void deleteDeviceRequest(Database& db, const QString& id);

// 410 "expired" refusal shared by both kinds.
[[noreturn]] void refuseExpiredRequest();

}  // namespace kd::server
