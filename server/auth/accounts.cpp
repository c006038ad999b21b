/*
 * Reads and creates rows of the accounts table and holds the input rules for their fields. Both
 * lookups append a WHERE clause to one shared column list, and readOne maps those columns by
 * position onto Account. createAccount normalizes and checks each input in turn, refuses an
 * address already in use, then inserts the row with a hashed password. Every refusal is a
 * std::invalid_argument carrying a sentence to show.
 */
#include "server/auth/accounts.h"

#include <QRegularExpression>
#include <stdexcept>

#include "server/auth/password_hash.h"
#include "server/store/database.h"
#include "server/support/secrets.h"

namespace kd::server {
namespace {

// The column order must match the positional reads in readOne. The trailing space lets a WHERE
// clause be appended directly.
const QString kColumns = QStringLiteral(
    "SELECT id, email, password_hash, totp_secret, totp_last_step, failed_sign_ins, sign_in_blocked_until,"
    " recovery_mail_at, backup_email FROM accounts ");

std::optional<Account> readOne(SqlQuery& q) {
  q.exec();
  // Only the first row is read; no row gives nullopt.
  if (!q.next()) return std::nullopt;
  return Account{q.text(0),    q.text(1),    q.text(2),
                 q.text(3),    q.integer(4), static_cast<int>(q.integer(5)),
                 q.integer(6), q.integer(7), q.text(8)};
}

}  // namespace

QString normalizeEmail(const QString& email) {
  return email.trimmed().toLower();
}

bool isEmailAddress(const QString& normalized) {
  static const QRegularExpression address(QStringLiteral("^[^@\\s]+@[^@\\s]+$"));
  // The pattern requires exactly one "@" with at least one character on each side and no
  // whitespace anywhere: "a@b" passes, while "a@b@c" and "@b" fail.
  return normalized.size() <= 254 && address.match(normalized).hasMatch();
}

std::optional<Account> findAccountByEmail(Database& db, const QString& email) {
  SqlQuery q = db.query(kColumns + QStringLiteral("WHERE email = ?"));
  q.bind(normalizeEmail(email));
  return readOne(q);
}

std::optional<Account> findAccount(Database& db, const QString& id) {
  SqlQuery q = db.query(kColumns + QStringLiteral("WHERE id = ?"));
  q.bind(id);
  return readOne(q);
}

bool isAcceptablePassword(const QString& password) {
  // QString::size counts UTF-16 code units, so a character outside the Basic Multilingual Plane
  // counts as two.
  return password.size() >= 8 && password.size() <= 1024;
}

QString normalizeTotpSecret(const QString& secret) {
  static const QRegularExpression base32(QStringLiteral("^[A-Z2-7]{16,128}$"));
  QString compact = secret.toUpper();
  // For example, "abcd efgh ijkl mnop==" becomes "ABCDEFGHIJKLMNOP", exactly 16 characters, which
  // passes.
  compact.remove(QLatin1Char(' ')).remove(QLatin1Char('='));
  return base32.match(compact).hasMatch() ? compact : QString();
}

QString createAccount(Database& db, const QString& email, const QString& password, const QString& totpSecret,
                      qint64 now, const QString& backupEmail) {
  const QString normalized = normalizeEmail(email);
  if (!isEmailAddress(normalized)) throw std::invalid_argument("E-mail inválido.");
  const QString backup = normalizeEmail(backupEmail);
  if (!backup.isEmpty() && !isEmailAddress(backup))
    throw std::invalid_argument("E-mail de reserva inválido.");
  if (!isAcceptablePassword(password))
    throw std::invalid_argument("A senha de entrada deve ter de 8 a 1024 caracteres.");
  const QString secret = normalizeTotpSecret(totpSecret);
  // Empty input means the account has no authenticator. Only non-empty input that fails
  // normalization is refused.
  if (!totpSecret.isEmpty() && secret.isEmpty())
    throw std::invalid_argument("Segredo do autenticador inválido (Base32, ao menos 16 caracteres).");
  if (findAccountByEmail(db, normalized)) throw std::invalid_argument("Já existe uma conta com este e-mail.");
  const QString id = newId();
  db.query(QStringLiteral(
               "INSERT INTO accounts (id, email, password_hash, totp_secret, created_at, backup_email)"
               " VALUES (?, ?, ?, ?, ?, ?)"))
      .bind(id)
      .bind(normalized)
      .bind(hashPassword(password))
      .bind(secret.isEmpty() ? nullText() : QVariant(secret))
      .bind(now)
      .bind(backup.isEmpty() ? nullText() : QVariant(backup))
      .exec();
  return id;
}

}  // namespace kd::server
