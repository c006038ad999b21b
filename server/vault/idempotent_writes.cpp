/*
 * Keeps the first successful reply of a keyed write in the idempotent_writes table and hands it
 * back when the same request is retried. A route builds an IdempotentWrite, calls earlierReply
 * before doing any work and returns what it gives, and calls remember with its reply only after
 * the write succeeded. The fingerprint hashes method, path and raw body, so a retry is told apart
 * from a reused key on another request. Rows are per account and scope, and count only while
 * younger than policy::kIdempotencyLife.
 */
#include "server/vault/idempotent_writes.h"

#include "server/http/http_error.h"
#include "server/http/request.h"
#include "server/store/database.h"
#include "server/support/policy.h"
#include "server/support/secrets.h"

namespace kd::server {

IdempotentWrite::IdempotentWrite(Request& request, QString scope, QString key)
    : m_request(request),
      m_scope(std::move(scope)),
      m_key(std::move(key)),
      m_fingerprint(hashBytes(request.methodAndPath() + '\n' + request.rawBody())) {}

std::optional<Json> IdempotentWrite::earlierReply() const {
  if (m_key.isEmpty()) return std::nullopt;
  SqlQuery q = m_request.db().query(
      QStringLiteral("SELECT request_hash, reply FROM idempotent_writes"
                     " WHERE account_id = ? AND scope = ? AND idempotency_key = ? AND created_at > ?"));
  q.bind(m_request.accountId())
      .bind(m_scope)
      .bind(m_key)
      .bind(m_request.now() - policy::kIdempotencyLife)
      .exec();
  if (!q.next()) return std::nullopt;
  // The key matches but the request does not: 422 rather than replaying a reply that belongs to
  // another request.
  if (q.text(0) != m_fingerprint)
    throw HttpError(status::kUnprocessable,
                    QStringLiteral("Esta chave de repetição já foi usada em outro pedido. Tente novamente."));
  return parseJson(toUtf8(q.text(1)));
}

void IdempotentWrite::remember(const Json& reply) const {
  if (m_key.isEmpty()) return;
  Database& db = m_request.db();
  const QString& accountId = m_request.accountId();
  // Clears the account's expired rows and any row with this scope and key, so the insert below
  // never meets an older row of the same key.
  db.query(QStringLiteral("DELETE FROM idempotent_writes WHERE account_id = ? AND"
                          " (created_at <= ? OR (scope = ? AND idempotency_key = ?))"))
      .bind(accountId)
      .bind(m_request.now() - policy::kIdempotencyLife)
      .bind(m_scope)
      .bind(m_key)
      .exec();
  db.query(QStringLiteral(
               "INSERT INTO idempotent_writes (account_id, scope, idempotency_key, request_hash, reply,"
               " created_at) VALUES (?, ?, ?, ?, ?, ?)"))
      .bind(accountId)
      .bind(m_scope)
      .bind(m_key)
      .bind(m_fingerprint)
      .bind(toQString(dumpJson(reply)))
      .bind(m_request.now())
      .exec();
}

QString idempotencyKeyOf(const Request& request) {
  const QByteArray key = request.header("Idempotency-Key").trimmed();
  // Counts bytes of the trimmed header; an absent header gives an empty key, which turns the
  // protection off.
  if (key.size() > 100)
    throw HttpError(status::kBadRequest, QStringLiteral("O cabeçalho Idempotency-Key é longo demais."));
  return QString::fromLatin1(key);
}

}  // namespace kd::server
