#pragma once

#include <QString>
#include <optional>

namespace kd::server {

class Database;

// Bearer tokens are random and stored only as hashes. A sign-in token lives briefly; the device
// token issued when a device is trusted lives long and can be renewed.
enum class TokenKind { SignIn, Device };

struct Session {
  QString tokenHash;
  QString accountId;
  TokenKind kind = TokenKind::SignIn;
  QString deviceName;
  QString installationId;
};

struct IssuedToken {
  QString token;
  qint64 expiresAt = 0;
};

IssuedToken issueToken(Database& db, const QString& accountId, TokenKind kind, const QString& deviceName,
                       const QString& installationId, qint64 now);

// The live session of a token, or none when it is unknown, expired or revoked.
std::optional<Session> findSession(Database& db, const QString& token, qint64 now);

// Moves a device token's expiry to now plus the device token life; returns the new expiry.
qint64 renewDeviceToken(Database& db, const QString& tokenHash, qint64 now);

void revokeToken(Database& db, const QString& tokenHash);

// Revokes the account's device tokens of one installation except the one whose hash is `keep`:
// a newly trusted token replaces them, while the token that asked stays valid in case the device
// could not save the new one.
void revokeEarlierDeviceTokens(Database& db, const QString& accountId, const QString& installationId,
                               const QString& keep);

// Revokes every token the account holds on one installation (signing out there).
void revokeInstallationTokens(Database& db, const QString& accountId, const QString& installationId);

// Revokes every token of the account (its sign-in password was replaced).
void revokeAccountTokens(Database& db, const QString& accountId);

}  // namespace kd::server
