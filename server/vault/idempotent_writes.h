#pragma once

#include <QString>
#include <optional>

#include "core/json.h"

namespace kd::server {

class Request;

// A write that names itself with a key (an "Idempotency-Key" header, an "operation_id"): the
// reply of its first success is kept for a day, so a retry of the same request gets the same
// reply and writes nothing again. The same key with a different request is refused (422).
class IdempotentWrite {
 public:
  // An empty key makes a write without that protection.
  IdempotentWrite(Request& request, QString scope, QString key);

  // The reply of an earlier success of this very request, if any.
  std::optional<Json> earlierReply() const;
  // Keeps the reply of this success (in the request's transaction).
  void remember(const Json& reply) const;

 private:
  Request& m_request;
  QString m_scope;
  QString m_key;
  QString m_fingerprint;
};

// The "Idempotency-Key" header: empty when absent; 400 when longer than 100 characters.
QString idempotencyKeyOf(const Request& request);

}  // namespace kd::server
