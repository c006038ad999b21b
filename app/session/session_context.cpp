/*
 * Implements the context's reset helpers, its lazily built cache, the device store, offline-copy
 * validation and leaving the account. The API client gets a callback that, when called, returns a
 * copy of the session's token, or empty bytes when there is none.
 */
#include "session_context.h"

#include <QDesktopServices>

#include "controls/pin_dialog.h"
#include "core/failures.h"
#include "core/json_fields.h"
#include "storage/session_record.h"
#include "storage/vault_cache.h"

namespace kd {

void EarlierVaults::forget() {
  // Every earlier vault's secret fields are wiped before the object is emptied, and the reconnect
  // record goes with them.
  for (Json& vault : previous) wipeSecretFields(vault);
  previous = Json::object();
  forgetReconnectRecord();
}

void EarlierVaults::forgetReconnectRecord() {
  if (reconnectRecord) wipeSecretFields(*reconnectRecord);
  reconnectRecord.reset();
}

void DeviceRequests::cancelPairing() {
  pairingTimer.reset();
  pairingKeys.reset();
  pairingId.reset();
}

void DeviceRequests::abandonApproval() {
  approvalKeys.reset();
  approvalRequest.reset();
}

// deviceMarker and m_installationId read this->environment, and m_api reads m_installationId. This
// works because both are declared, and so built, before their readers, after `settings` was moved
// into environment.
SessionContext::SessionContext(VaultCrypto& vaultCrypto, SessionEnvironment settings, Clock& timeSource,
                               SessionScreen& owner)
    : crypto(vaultCrypto),
      environment(std::move(settings)),
      clock(timeSource),
      screen(owner),
      deviceMarker(this->environment.dataDirectory),
      m_installationId(this->environment.dataDirectory),
      m_api(this->environment.api, m_installationId,
            [this] { return session.token ? session.token->copy() : SecretBytes(); }) {}

SessionContext::~SessionContext() = default;

QCoro::Task<Json> SessionContext::api(QString path, ApiCall call) {
  return m_api.api(std::move(path), std::move(call));
}

void SessionContext::openDevice() {
  // Each call builds a new DeviceAccess and replaces any earlier one. device() dereferences it
  // unchecked, so deviceOpen() must hold before device() is used.
  m_device = std::make_unique<DeviceAccess>(crypto, pinPromptOn(dialogs), environment.deviceStores(), clock);
}

VaultCache& SessionContext::cache() {
  if (!m_cache) m_cache = std::make_unique<VaultCache>(environment.dataDirectory);
  return *m_cache;
}

Json SessionContext::offlineCopy(const std::optional<std::string>& expectedUid,
                                 const std::optional<std::string>& expectedKeyId,
                                 std::optional<Json> alreadyRead) {
  // A snapshot passed in is used as it is, and the file is not read then. An expected id that is
  // none skips its check.
  std::optional<Json> document = alreadyRead ? std::move(alreadyRead) : cache().read();
  if (!document)
    throw FormatFailure(
        QStringLiteral("Entre na conta e sincronize seu cofre antes de usar o acesso offline."));
  if ((expectedUid && *expectedUid != textField(*document, "user_id")) ||
      (expectedKeyId && *expectedKeyId != textField(objectField(*document, "keyring"), "key_id")))
    throw FormatFailure(QStringLiteral("O cache offline pertence a outra conta ou chave."));
  return std::move(*document);
}

void SessionContext::restoreRecoveryKey(const Json& saved) {
  const std::optional<std::string> recovery = optionalText(saved, "recovery");
  session.recoveryKey =
      recovery ? std::optional<SecretBytes>(SecretBytes::fromText(*recovery)) : std::nullopt;
}

void SessionContext::forgetAccount() {
  // The recovery key, earlier vaults and device requests are left as they are.
  session.token.reset();
  session.userId.reset();
  session.keyring.reset();
  session.offline = false;
  deviceStatus.savedAccess = false;
  deviceStatus.vaultReady = false;
  vault.offlineSnapshot.reset();
  vault.syncedAt.reset();
  fields.vaultSecret.wipe();
  fields.useRecoveryKey = false;
}

bool SessionContext::openWebsite(const QString& path) const {
  return openUrl(QUrl(environment.websiteBaseUrl + path));
}

bool SessionContext::openUrl(const QUrl& url) const {
  // The environment's openUrl callback, when set, takes the place of the desktop service.
  return environment.openUrl ? environment.openUrl(url) : QDesktopServices::openUrl(url);
}

}  // namespace kd
