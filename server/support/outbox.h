#pragma once

#include <QString>

namespace kd::server {

// One message the service would e-mail: a code or a link for a purpose.
struct OutboxMessage {
  QString to;
  QString purpose;
  QString code;  // empty when the message carries a link
  QString link;  // empty when the message carries a code
};

// The stand-in for an e-mail server: every message is appended, as one JSON object a line, to
// "outbox.jsonl" in the data directory ({"to", "purpose", "code" or "link", "time"}).
class Outbox {
 public:
  explicit Outbox(QString file);
  void append(const OutboxMessage& message, qint64 nowMs) const;

 private:
  QString m_file;
};

}  // namespace kd::server
