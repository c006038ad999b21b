#pragma once

#include <QHttpServerRequest>
#include <QSet>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>

namespace kd::server {

// What happens to the reply of a route with a fault (serve --fault, tests only). The request is
// always handled as usual first, its changes stored: only the reply goes astray.
enum class ReplyFault {
  Drop,           // the connection is closed without a reply
  InternalError,  // 500 in place of the real reply
  Stall,          // no reply; the connection stays open
};

// "METHOD PATH" of a route, PATH as registered after "/api/v1" (e.g. "PUT /vault/items/<arg>").
QString routeKey(QHttpServerRequest::Method method, const QString& path);

// The faults of a service, one per route at most.
class ReplyFaults {
 public:
  ReplyFaults() = default;
  // Reads "METHOD PATH=drop|500|stall" texts; std::runtime_error for one it cannot read.
  explicit ReplyFaults(const QStringList& specs);

  std::optional<ReplyFault> forRoute(const QString& key) const;
  // std::runtime_error naming a fault whose route is not among `routes`.
  void requireKnownRoutes(const QSet<QString>& routes) const;

 private:
  std::map<QString, ReplyFault> m_faults;
};

}  // namespace kd::server
