#pragma once

#include <QString>

namespace kd::server {

class Request;

// Six-digit codes sent by e-mail for a purpose ("sign-in", "account-deletion"). A new code of
// the same purpose replaces the account's earlier one; a code expires and allows a few attempts.
struct EmailChallenge {
  QString id;
  qint64 expiresAt = 0;
};

// Creates the challenge and queues the e-mail with its code.
EmailChallenge startEmailChallenge(Request& request, const QString& accountId, const QString& email,
                                   const QString& purpose);

// Checks the code of a challenge and ends it; returns its account id. A wrong code is counted
// (and kept) and refused with `refusalStatus`; the last allowed wrong code ends the challenge.
// When `accountId` is not empty the challenge must belong to that account.
QString redeemEmailCode(Request& request, const QString& challengeId, const QString& purpose,
                        const QString& accountId, const QString& code, int refusalStatus);

// "j•••@exemplo.com": enough to recognise one's own address.
QString maskedEmail(const QString& email);

}  // namespace kd::server
