/*
 * Signs the account out of this device and restores saved access at start-up. signOut asks for
 * confirmation and then runs forgetAccountOnDevice. That method keeps a copy of the session token,
 * locks, and has the device store forget the account. It then clears the offline cache, the device
 * marker and every session field, and finally posts a logout with the copied token. loadSavedState
 * reads the device marker to offer saved access and unlocks directly when the device allows it.
 * Each flow takes a FlowTicket and, after every wait, stops once its ticket is no longer current
 * or alive.
 */
#include <chrono>

#include "controls/confirm_dialog.h"
#include "storage/vault_cache.h"
#include "vault_screen_state.h"

namespace kd {
namespace {

// Upper bound on the service logout call; the local wipe is already finished by then.
constexpr std::chrono::milliseconds kLogoutLimit{5000};

}  // namespace

QCoro::Task<void> VaultScreenState::signOut() {
  // A second sign-out is ignored while another action runs or while the session reports a deferred
  // lock.
  if (m_busy || m_session.deferLock()) co_return;
  // Taken before the dialog, so a lock or a hidden screen while the question is open ends the
  // flow.
  const FlowTicket flow = ticket();
  const auto confirm = makeDialog<ConfirmDialogModel>(
      QStringLiteral("Sair desta conta?"),
      QStringLiteral(
          "O acesso salvo e a cópia offline serão removidos deste aparelho. Seus cofres continuam na "
          "conta. Para voltar, entre novamente e libere o cofre com outro aparelho, a senha do cofre ou "
          "a chave de recuperação."),
      QStringLiteral("Cancelar"), QStringLiteral("Sair e trocar de conta"));
  auto asking = m_dialogs.show(confirm.get());
  const QVariant answer = co_await asking;
  // m_busy is checked again because another action may have started while the dialog was open.
  if (!flow.current() || !ConfirmDialogModel::confirmed(answer) || m_busy) co_return;
  auto forgetting = run([this] { return forgetAccountOnDevice(); });
  co_await forgetting;
}

QCoro::Task<void> VaultScreenState::forgetAccountOnDevice() {
  // Copied before anything is reset, because the token is cleared below and the logout call still
  // needs it.
  const std::optional<SecretBytes> token =
      m_session.token ? std::optional<SecretBytes>(m_session.token->copy()) : std::nullopt;
  lock();
  const FlowTicket flow = ticket();
  cancelPairing();
  m_approvalRequest.reset();

  {
    // Keeps a lock from acting while the device store forgets and the local files go; when the
    // last deferral ends, the session is told DeferredLock::Never.
    const DeferLockScope deferring(m_session, DeferredLock::Never);
    auto forgetting = m_device->forget();
    co_await forgetting;
    // The wipe goes on after another lock: only a session that is gone ends it.
    if (!flow.alive()) co_return;
    // The cache and the marker are removed only after the device store has forgotten the account.
    cache().clear();
    m_deviceMarker.remove();
  }

  m_session.token.reset();
  m_session.userId.reset();
  m_savedAccess = false;
  m_vaultReady = false;
  // After the wipe the panel leans toward saved access again, while every other flag returns to
  // its signed-out value.
  m_preferSavedAccess = true;
  m_session.keyring.reset();
  m_session.offline = false;
  m_useRecoveryKey = false;
  m_offlineSnapshot.reset();
  m_syncedAt.reset();
  m_emailCodeMode = false;
  m_emailChallenge.reset();
  m_emailField.clear();
  setLoginPasswordField(QString());
  setCodeField(QString());
  m_vaultSecretField.wipe();
  redraw();

  // A session that never held a token has nothing to log out from the service.
  if (!token) co_return;
  // The session's own header is gone with the token; this call carries it explicitly. Its
  // outcome, a time-out included, is not reported: the local wipe never waits on the service.
  ApiCall logout = postCall();
  logout.extra.emplace_back("Authorization",
                            QByteArrayLiteral("Bearer ").append(QByteArrayView(token->view())));
  logout.timeLimit = kLogoutLimit;
  try {
    auto signingOut = api("/auth/logout", std::move(logout));
    co_await signingOut;
  } catch (...) {  // NOLINT(bugprone-empty-catch): the logout's outcome is not reported, by design
  }
}

QCoro::Task<void> VaultScreenState::loadSavedState() {
  const FlowTicket flow = ticket();
  if (!m_deviceMarker.exists()) co_return;
  const DeviceMarkerContent marker = m_deviceMarker.read();
  if (!flow.current()) co_return;
  m_savedAccess = true;
  m_vaultReady = marker.vaultReady;
  m_emailField = marker.email;
  redraw();
  auto readingMode = m_device->opensDirectly();
  const bool direct = co_await readingMode;
  if (!flow.current() || !direct) co_return;
  auto unlocking = run([this] { return deviceUnlock(); });
  co_await unlocking;
}

}  // namespace kd
