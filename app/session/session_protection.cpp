/*
 * Lets the person choose how this device guards its saved access: direct entry, a PIN, or a PIN
 * with biometrics. The choice is stored together with a fresh device record, and then auto-lock
 * and the idle timer follow the chosen mode.
 */
#include "controls/choice_dialog.h"
#include "vault_screen_state.h"

namespace kd {

QCoro::Task<void> VaultScreenState::protectionSettings() {
  if (!m_session.rootKey() || !m_session.userId || !m_session.token) co_return;
  const FlowTicket flow = ticket();
  const auto chooser = makeDialog<ChoiceDialogModel>(
      QStringLiteral("Proteção neste aparelho"),
      QList<ChoiceDialogModel::Option>{
          {protection_mode::kNone, QStringLiteral("Entrar direto")},
          {protection_mode::kPin, QStringLiteral("Bloquear com PIN de 6 dígitos")},
          {protection_mode::kDevice, QStringLiteral("PIN + digital ou reconhecimento facial")},
      },
      QStringLiteral(
          "Sem bloqueio adicional, quem puder usar este aparelho poderá abrir sua sessão. Os dados "
          "continuam cifrados no armazenamento do sistema."));
  auto choosing = m_dialogs.show(chooser.get());
  const QVariant answer = co_await choosing;
  // The root key is checked again because the vault may have locked while the dialog was open;
  // cancelling gives an invalid answer.
  if (!flow.current() || !answer.isValid() || !m_session.rootKey()) co_return;
  const QString mode = answer.toString();

  // With Never, ending this scope does not lock, even in the background.
  const DeferLockScope deferring(m_session, DeferredLock::Never);
  Json record = deviceRecord(&*m_session.rootKey(), m_session.keyring);
  auto configuring = m_device->configure(std::move(record), mode);
  co_await configuring;
  if (!flow.current()) co_return;
  m_autoLock = mode != protection_mode::kNone;
  // The timer is cleared, and touch restarts it only if the new mode auto-locks.
  m_idleTimer.reset();
  touch();
  m_message = m_autoLock ? QStringLiteral("Bloqueio ativado. Seu PIN sempre será uma alternativa.")
                         : QStringLiteral("Entrada direta ativada neste aparelho.");
  redraw();
}

}  // namespace kd
