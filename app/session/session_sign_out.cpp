#include <QPointer>
#include <chrono>

#include "controls/confirm_dialog.h"
#include "storage/vault_cache.h"
#include "vault_screen_state.h"

namespace kd {
namespace {

constexpr std::chrono::milliseconds kLogoutLimit{5000};

}  // namespace

QCoro::Task<void> VaultScreenState::signOut() {
  if (m_busy || m_deferLock) co_return;
  QPointer<VaultScreenState> self(this);
  const auto confirm = makeDialog<ConfirmDialogModel>(
      QStringLiteral("Sair desta conta?"),
      QStringLiteral(
          "O acesso salvo e a cópia offline serão removidos deste aparelho. Seus cofres continuam na "
          "conta. Para voltar, entre novamente e libere o cofre com outro aparelho, a senha do cofre ou "
          "a chave de recuperação."),
      QStringLiteral("Cancelar"), QStringLiteral("Sair e trocar de conta"));
  auto asking = m_dialogs.show(confirm.get());
  const QVariant answer = co_await asking;
  if (gone(self) || !ConfirmDialogModel::confirmed(answer) || m_busy) co_return;
  auto forgetting = run([this] { return forgetAccountOnDevice(); });
  co_await forgetting;
}

QCoro::Task<void> VaultScreenState::forgetAccountOnDevice() {
  QPointer<VaultScreenState> self(this);
  const std::optional<QString> token = m_token;
  lock();
  cancelPairing();
  m_approvalRequest.reset();

  beginDeferLock();
  try {
    auto forgetting = m_device->forget();
    co_await forgetting;
    if (!self) co_return;
    cache().clear();
    m_deviceMarker.remove();
  } catch (...) {
    if (self) endDeferLock(DeferredLock::Never);
    throw;
  }
  endDeferLock(DeferredLock::Never);

  m_token.reset();
  m_userId.reset();
  m_savedAccess = false;
  m_vaultReady = false;
  m_preferSavedAccess = true;
  m_keyring.reset();
  m_offline = false;
  m_useRecoveryKey = false;
  m_offlineSnapshot.reset();
  m_syncedAt.reset();
  m_emailCodeMode = false;
  m_emailChallenge.reset();
  m_emailField.clear();
  m_loginPasswordField.clear();
  m_codeField.clear();
  m_vaultSecretField.wipe();
  redraw();

  if (!token) co_return;
  // The session's own header is gone with the token; this call carries it explicitly. Its
  // outcome, a time-out included, is not reported: the local wipe never waits on the service.
  ApiCall logout = postCall();
  logout.extra.emplace_back("Authorization", "Bearer " + token->toUtf8());
  logout.timeLimit = kLogoutLimit;
  try {
    auto signingOut = api("/auth/logout", std::move(logout));
    co_await signingOut;
  } catch (...) {  // NOLINT(bugprone-empty-catch): the logout's outcome is not reported, by design
  }
}

QCoro::Task<void> VaultScreenState::loadSavedState() {
  QPointer<VaultScreenState> self(this);
  const quint64 started = m_generation;
  if (!m_deviceMarker.exists()) co_return;
  const DeviceMarkerContent marker = m_deviceMarker.read();
  if (!m_shown || m_generation != started) co_return;
  m_savedAccess = true;
  m_vaultReady = marker.vaultReady;
  m_emailField = marker.email;
  redraw();
  auto readingMode = m_device->opensDirectly();
  const bool direct = co_await readingMode;
  if (gone(self) || m_generation != started || !direct) co_return;
  auto unlocking = run([this] { return deviceUnlock(); });
  co_await unlocking;
}

}  // namespace kd
