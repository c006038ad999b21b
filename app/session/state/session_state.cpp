/*
 * Keeps the session's lock generation and root key consistent. A lock raises the generation,
 * disposes the key and forgets unconfirmed item uploads. Each install of a key, and each disposal
 * of a held key, raises the serial that flows compare.
 */
#include "session_state.h"

#include "core/failures.h"
#include "core/json_fields.h"
#include "flow_ticket.h"
#include "formats/base64.h"

namespace kd {

void SessionState::lock() {
  ++m_generation;
  disposeRootKey();
  itemWrites.clear();
}

bool SessionState::installRootKey(GuardedKey key, const FlowTicket& ticket) {
  if (!ticket.current()) {
    key.dispose();
    return false;
  }
  // Any key already held is disposed first, so at most one key is ever held. When a key was held,
  // the serial rises twice: once for that disposal and once for the install.
  disposeRootKey();
  m_rootKey.emplace(std::move(key));
  ++m_rootKeySerial;
  return true;
}

void SessionState::disposeRootKey() {
  if (!m_rootKey) return;
  m_rootKey->dispose();
  m_rootKey.reset();
  ++m_rootKeySerial;
}

bool SessionState::isHandoverFor(const KeyHandover& handover, std::string_view requestId) const {
  const std::optional<std::string> keyId = record::keyIdOf(keyring);
  return userId && handover.uid == toUtf8(*userId) && handover.requestId == requestId && keyId &&
         handover.keyId == *keyId;
}

GuardedKey savedRootKey(const std::string& base64) {
  const QString invalid = QStringLiteral("Chave local inválida.");
  SecretBytes bytes;
  try {
    bytes = fromBase64Secret(base64);
  } catch (const FormatFailure&) {
    throw FormatFailure(invalid);
  }
  if (bytes.size() != 32) throw FormatFailure(invalid);
  return GuardedKey::copyOf({bytes.data(), bytes.size()});
}

}  // namespace kd
