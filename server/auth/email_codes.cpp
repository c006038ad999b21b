/*
 * Creates and redeems one-time e-mail codes stored as hashed challenges, one per account and
 * purpose. startEmailChallenge replaces the account's earlier challenge of that purpose, stores
 * only a hash of the challenge id with the code, and queues the mail. redeemEmailCode must then
 * receive that id and code before the expiry. Wrong tries are counted until the limit deletes the
 * challenge, and a right code deletes it at once.
 */
#include "server/auth/email_codes.h"

#include "server/http/http_error.h"
#include "server/http/request.h"
#include "server/store/database.h"
#include "server/support/policy.h"
#include "server/support/secrets.h"

namespace kd::server {

EmailChallenge startEmailChallenge(Request& request, const QString& accountId, const QString& email,
                                   const QString& purpose) {
  Database& db = request.db();
  // Deleting first leaves only the newest code of this purpose valid.
  db.query(QStringLiteral("DELETE FROM email_challenges WHERE account_id = ? AND purpose = ?"))
      .bind(accountId)
      .bind(purpose)
      .exec();
  const QString code = randomDigits(6);
  const EmailChallenge challenge{newId(), request.now() + policy::kEmailCodeLife};
  db.query(QStringLiteral("INSERT INTO email_challenges (id, account_id, purpose, code_hash, expires_at)"
                          " VALUES (?, ?, ?, ?, ?)"))
      .bind(challenge.id)
      .bind(accountId)
      .bind(purpose)
      .bind(hashSecret(challenge.id + QLatin1Char(':') + code))
      .bind(challenge.expiresAt)
      .exec();
  request.mail({email, purpose, code, {}});
  return challenge;
}

QString redeemEmailCode(Request& request, const QString& challengeId, const QString& purpose,
                        const QString& accountId, const QString& code, int refusalStatus) {
  Database& db = request.db();
  SqlQuery q =
      db.query(QStringLiteral("SELECT account_id, code_hash, attempts, expires_at FROM email_challenges "
                              "WHERE id = ? AND purpose = ?"));
  q.bind(challengeId).bind(purpose).exec();
  // Unknown, expired and other-account challenges get the same message, so the reply does not tell
  // which case it was.
  if (!q.next() || q.integer(3) <= request.now() || (!accountId.isEmpty() && q.text(0) != accountId))
    throw HttpError(refusalStatus,
                    QStringLiteral("O código expirou ou não é mais válido. Peça um novo código."));
  const QString owner = q.text(0);
  // Counts this try too. With a limit of N, the Nth wrong code deletes the challenge instead of
  // updating the counter.
  const int attempts = static_cast<int>(q.integer(2)) + 1;
  if (hashSecret(challengeId + QLatin1Char(':') + code.trimmed()) != q.text(1)) {
    if (attempts >= policy::kEmailCodeAttempts)
      db.query(QStringLiteral("DELETE FROM email_challenges WHERE id = ?")).bind(challengeId).exec();
    else
      db.query(QStringLiteral("UPDATE email_challenges SET attempts = ? WHERE id = ?"))
          .bind(attempts)
          .bind(challengeId)
          .exec();
    throw HttpError(refusalStatus,
                    attempts >= policy::kEmailCodeAttempts
                        ? QStringLiteral("Código incorreto. As tentativas acabaram; peça um novo código.")
                        : QStringLiteral("Código incorreto. Confira o e-mail e tente novamente."),
                    /*keepChanges=*/true);
  }
  // A right code ends the challenge, so each code redeems once.
  db.query(QStringLiteral("DELETE FROM email_challenges WHERE id = ?")).bind(challengeId).exec();
  return owner;
}

QString maskedEmail(const QString& email) {
  const qsizetype at = email.indexOf(QLatin1Char('@'));
  if (at <= 0) return email;
  return email.left(1) + QStringLiteral("•••") + email.mid(at);
}

}  // namespace kd::server
