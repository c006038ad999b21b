/*
 * Turns one listed item into the actions its row offers and carries them out. rowActions reads the
 * normalized entry data and offers copy actions only for non-empty fields, and edit plus delete or
 * restore only when writing is allowed. copyFromRow and actOnRow find the item through m_listed by
 * row number, but only actOnRow checks the action against rowActions.
 */
#include <QVariant>

#include "controls/secret_clipboard.h"
#include "core/detached_task.h"
#include "core/failures.h"
#include "vault/entry.h"
#include "vault/otp.h"
#include "vault_workspace.h"

// What a row of the list offers without opening the entry: copying its values, its site, and
// the changes the details offer too.
namespace kd {

QStringList VaultWorkspace::rowActions(const Json& item) const {
  const Json data = normalizeEntry(dataOf(item));
  QStringList actions;
  if (!qTextOrEmpty(data, "username").isEmpty()) actions.append(QStringLiteral("copyUsername"));
  if (!qTextOrEmpty(data, "password").isEmpty()) actions.append(QStringLiteral("copyPassword"));
  if (!qTextOrEmpty(data, "totp").isEmpty()) actions.append(QStringLiteral("copyCode"));
  if (!firstOpenableSite(data).isEmpty()) actions.append(QStringLiteral("openSite"));
  if (canWrite() && isEditable(item, m_inputs.writesAllowed)) {
    actions.append(QStringLiteral("edit"));
    // A deleted item offers restore in place of delete, so a row never offers both.
    actions.append(itemIsDeleted(item) ? QStringLiteral("restore") : QStringLiteral("delete"));
  }
  return actions;
}

// Returns an empty QVariant for a row out of range, an unknown action or an empty value. It
// returns false when the TOTP key cannot make a code, and otherwise returns whatever
// SecretClipboard::copy gives. Only the username is copied as non-secret.
QVariant VaultWorkspace::copyFromRow(int row, const QString& what) const {
  if (m_disposed || row < 0 || row >= count()) return {};
  const Json data = normalizeEntry(dataOf(*m_listed[static_cast<std::size_t>(row)]));
  QString value;
  bool secret = true;
  if (what == QLatin1String("copyUsername")) {
    value = qTextOrEmpty(data, "username");
    secret = false;
  } else if (what == QLatin1String("copyPassword")) {
    value = qTextOrEmpty(data, "password");
  } else if (what == QLatin1String("copyCode")) {
    const QString key = qTextOrEmpty(data, "totp");
    if (key.isEmpty()) return {};
    try {
      value = totp(key).code;
    } catch (const FormatFailure&) {
      return false;  // a key the editor would refuse makes no code
    }
  }
  if (value.isEmpty()) return {};
  return SecretClipboard().copy(value, secret);
}

void VaultWorkspace::actOnRow(int row, const QString& action) {
  if (m_disposed || row < 0 || row >= count()) return;
  const Json& item = *m_listed[static_cast<std::size_t>(row)];
  // Running only the actions offered right now means a stale request is dropped, for example edit
  // on a row after writes stopped being allowed.
  if (!rowActions(item).contains(action)) return;
  if (action == QLatin1String("openSite"))
    openSite(item);
  else if (action == QLatin1String("edit"))
    detach(edit(item));
  else
    detach(remove(item));
}

void VaultWorkspace::openSite(const Json& item) {
  const QUrl site = firstOpenableSite(normalizeEntry(dataOf(item)));
  // A missing openUrl callback and a false return both end in the same notice.
  if (m_inputs.openUrl && m_inputs.openUrl(site)) return;
  m_errorText = QStringLiteral("Não foi possível abrir o site no navegador.");
  redraw();
}

}  // namespace kd
