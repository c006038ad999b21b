#pragma once

#include <QLatin1String>
#include <QString>

namespace kd::server {

class Request;

class Database;

// The page a recovery link opens; the link carries its token in the query ("?token=…"), so that
// the page itself, without script, receives it.
inline constexpr QLatin1String kRecoveryPagePath{"/app/nova-senha/"};

// The link e-mailed to recover the sign-in password: the page on the website, with the token.
QString recoveryLink(const QString& websiteUrl, const QString& token);

// Refused with 400 unless `token` names a live recovery link (not used up, not expired); the
// link stays as it is.
void requireLiveRecoveryLink(Database& db, const QString& token, qint64 now);

// Sets a new sign-in password with the token of a live recovery link. The link is used up, the
// sign-in slow-down cleared and every session of the account ends: whoever held the old password
// is signed out. Refused with 400, changing nothing, for a password the rules refuse or a token
// of no live link.
void setPasswordThroughRecoveryLink(Request& request, const QString& token, const QString& password);

}  // namespace kd::server
