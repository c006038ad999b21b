#include "sign_out.h"

#include <chrono>

#include "controls/confirm_dialog.h"
#include "session/session_context.h"
#include "storage/vault_cache.h"

namespace kd {
namespace {

constexpr std::chrono::milliseconds kLogoutLimit{5000};

}  // namespace

QCoro::Task<void> SignOut::signOut() {
  if (m_context.screen.busy() || m_context.session.deferLock()) co_return;
  const FlowTicket flow = m_context.ticket();
  const auto confirm = makeDialog<ConfirmDialogModel>(
      QStringLiteral("Sair desta conta?"),
      QStringLiteral(
          "O acesso salvo e a cópia offline serão removidos deste aparelho. Seus cofres continuam na "
          "conta. Para voltar, entre novamente e libere o cofre com outro aparelho, a senha do cofre ou "
          "a chave de recuperação."),
      QStringLiteral("Cancelar"), QStringLiteral("Sair e trocar de conta"));
  auto asking = m_context.dialogs.show(confirm.get());
  const QVariant answer = co_await asking;
  if (!flow.current() || !ConfirmDialogModel::confirmed(answer) || m_context.screen.busy()) co_return;
  auto forgetting = m_context.screen.run([this] { return forgetAccountOnDevice(); });
  co_await forgetting;
}

QCoro::Task<void> SignOut::forgetAccountOnDevice() {
  SessionState& session = m_context.session;
  const std::optional<SecretBytes> token =
      session.token ? std::optional<SecretBytes>(session.token->copy()) : std::nullopt;
  m_context.screen.lock();
  m_context.requests.abandonApproval();
  const FlowTicket flow = m_context.ticket();

  {
    const DeferLockScope deferring(session, DeferredLock::Never);
    auto forgetting = m_context.device().forget();
    co_await forgetting;
    // The wipe goes on after another lock: only a session that is gone ends it.
    if (!flow.alive()) co_return;
    m_context.cache().clear();
    m_context.deviceMarker.remove();
  }

  m_context.forgetAccount();
  m_context.deviceStatus.preferSavedAccess = true;
  m_context.fields.emailCodeMode = false;
  m_context.fields.emailChallenge.reset();
  m_context.fields.email.clear();
  m_context.fields.clearTyped();
  m_context.screen.redraw();

  if (!token) co_return;
  // The session's own header is gone with the token; this call carries it explicitly. Its
  // outcome, a time-out included, is not reported: the local wipe never waits on the service.
  ApiCall logout = postCall();
  logout.extra.emplace_back("Authorization",
                            QByteArrayLiteral("Bearer ").append(QByteArrayView(token->view())));
  logout.timeLimit = kLogoutLimit;
  try {
    auto signingOut = m_context.api("/auth/logout", std::move(logout));
    co_await signingOut;
  } catch (...) {  // NOLINT(bugprone-empty-catch): the logout's outcome is not reported, by design
  }
}

}  // namespace kd
