/*
 * Parses the --fault texts into a map from route key to fault. forRoute looks a key up, and
 * requireKnownRoutes checks every key against a set of route keys given to it.
 */
#include "server/http/reply_faults.h"

#include <stdexcept>

#include "server/http/request.h"

namespace kd::server {
namespace {

ReplyFault faultNamed(const QString& name, const QString& spec) {
  if (name == QStringLiteral("drop")) return ReplyFault::Drop;
  if (name == QStringLiteral("500")) return ReplyFault::InternalError;
  if (name == QStringLiteral("stall")) return ReplyFault::Stall;
  throw std::runtime_error("Falha desconhecida em --fault " + spec.toStdString() +
                           "; use drop, 500 ou stall.");
}

}  // namespace

QString routeKey(QHttpServerRequest::Method method, const QString& path) {
  return QString::fromLatin1(methodName(method)) + QLatin1Char(' ') + path;
}

ReplyFaults::ReplyFaults(const QStringList& specs) {
  for (const QString& spec : specs) {
    // The last "=" splits, so "PUT /a=b=drop" gives the key "PUT /a=b" and the fault "drop"; a
    // text with no "=", or one starting with it, is refused.
    const qsizetype equals = spec.lastIndexOf(QLatin1Char('='));
    if (equals <= 0)
      throw std::runtime_error(
          "Use --fault \"MÉTODO /caminho=drop|500|stall\", por exemplo "
          "\"PUT /vault/password=drop\".");
    // Blanks around the key are trimmed. A later text for the same route replaces the earlier
    // fault, keeping one fault per route.
    m_faults.insert_or_assign(spec.left(equals).trimmed(), faultNamed(spec.mid(equals + 1), spec));
  }
}

std::optional<ReplyFault> ReplyFaults::forRoute(const QString& key) const {
  const auto found = m_faults.find(key);
  return found == m_faults.end() ? std::nullopt : std::optional(found->second);
}

void ReplyFaults::requireKnownRoutes(const QSet<QString>& routes) const {
  for (const auto& [key, fault] : m_faults)
    if (!routes.contains(key)) throw std::runtime_error("Rota desconhecida em --fault: " + key.toStdString());
}

}  // namespace kd::server
