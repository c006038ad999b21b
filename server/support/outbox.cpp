/*
 * Turns one message into a single JSON line and appends it to the outbox file; nothing is kept in
 * memory between calls, so each append opens and closes the file.
 */
#include "server/support/outbox.h"

#include <QFile>

#include "core/json.h"
#include "server/support/secrets.h"

namespace kd::server {

Outbox::Outbox(QString file) : m_file(std::move(file)) {}

void Outbox::append(const OutboxMessage& message, qint64 nowMs) const {
  Json line = {{"to", toUtf8(message.to)}, {"purpose", toUtf8(message.purpose)}};
  // The optional keys are written only when set, so a line holds "code", "link", both or neither.
  if (!message.code.isEmpty()) line["code"] = toUtf8(message.code);
  if (!message.link.isEmpty()) line["link"] = toUtf8(message.link);
  line["time"] = toUtf8(isoTime(nowMs));
  QFile file(m_file);
  // A file that cannot be opened only logs a warning and drops the message; the caller is not
  // told.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
    qWarning("outbox: não foi possível abrir o arquivo de saída");
    return;
  }
  // Applied on every append, after opening, so a file the open just created is also limited to its
  // owner.
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  file.write(QByteArray::fromStdString(dumpJson(line) + '\n'));
}

}  // namespace kd::server
