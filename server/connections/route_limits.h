#pragma once

#include <QByteArray>
#include <QString>

namespace kd::server {

// What a connection's guard asks of the routes before the HTTP server has read a request: the
// largest body the route takes, and a refusal written in the route's own form.
class RouteLimits {
 public:
  virtual ~RouteLimits() = default;

  // The body limit of the route for a method and path as a request's head gives them.
  virtual qsizetype bodyLimitOf(const QByteArray& method, const QByteArray& path) const = 0;
  // The whole HTTP answer (status line, headers, body) that refuses a request for `path` with
  // `status` and the sentence, and closes its connection.
  virtual QByteArray refusalOf(const QByteArray& path, int status, const QString& message) const = 0;
};

}  // namespace kd::server
