/*
 * Runs account deletion and recovery through the session context's dialogs. The deletion page gets
 * a poster to the API and `afterDeletion` as its completion step, which locks the screen, forgets
 * the account and clears this device's local data. The recovery dialog posts an e-mail address to
 * the service.
 */
#include "account_management.h"

#include <optional>

#include "controls/account_deletion_screen.h"
#include "controls/account_recovery_dialog.h"
#include "core/json_fields.h"
#include "session/session_context.h"
#include "storage/vault_cache.h"

namespace kd {

QCoro::Task<void> AccountManagement::showAccountDeletion() {
  if (m_context.session.offline) co_return;
  const auto page = makeDialog<AccountDeletionScreenModel>(
      [this](QString path, Json body) { return m_context.api(std::move(path), postCall(std::move(body))); },
      [this] { return afterDeletion(); });
  auto showing = m_context.dialogs.show(page.get());
  co_await showing;
}

QCoro::Task<void> AccountManagement::afterDeletion() {
  SessionState& session = m_context.session;
  // Copied first, so the cache check below uses the id the session held before the lock and
  // `forgetAccount`.
  const std::optional<QString> userId = session.userId;
  // The lock also closes the deletion page.
  m_context.screen.lock();
  m_context.forgetAccount();
  QString sentence = QStringLiteral("Sua conta foi excluída.");
  {
    // Locking is deferred while the device store and the cache are cleared. Any exception in these
    // steps only lengthens the notice sentence and is not rethrown.
    const DeferLockScope deferring(session, DeferredLock::Never);
    try {
      auto forgetting = m_context.device().forget();
      co_await forgetting;
      m_context.deviceMarker.remove();
      // The offline copy may belong to another account of this device: that one stays.
      const std::optional<Json> cached = m_context.cache().read();
      if (cached && userId && record::hasText(*cached, "user_id", toUtf8(*userId))) m_context.cache().clear();
    } catch (...) {
      sentence += QStringLiteral(
          " Não foi possível limpar todos os dados locais. Remova os dados do aplicativo neste dispositivo.");
    }
  }
  // The notice is set only while the session is shown; the redraw runs either way.
  if (session.shown()) m_context.notice.text = sentence;
  m_context.screen.redraw();
}

QCoro::Task<void> AccountManagement::showAccountRecovery() {
  const auto dialog = makeDialog<AccountRecoveryDialogModel>(
      m_context.fields.email, [this](QString email) { return requestRecovery(std::move(email)); });
  auto showing = m_context.dialogs.show(dialog.get());
  co_await showing;
}

QCoro::Task<void> AccountManagement::requestRecovery(QString email) {
  ApiCall call = postCall(Json{{"email", toUtf8(email)}});
  auto requesting = m_context.api("/auth/recovery/start", std::move(call));
  co_await requesting;
}

}  // namespace kd
