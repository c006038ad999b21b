/*
 * Lets the user choose how this device guards an unlocked session. It needs a root key, a user id
 * and a token, and shows a three-option chooser. It then writes the device record with the chosen
 * mode to the device store and applies the mode to the screen.
 */
#include "device_protection.h"

#include "controls/choice_dialog.h"
#include "device_trust.h"
#include "session/session_context.h"

namespace kd {

QCoro::Task<void> DeviceProtection::chooseProtection() {
  SessionState& session = m_context.session;
  if (!session.rootKey() || !session.userId || !session.token) co_return;
  const FlowTicket flow = m_context.ticket();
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
  auto choosing = m_context.dialogs.show(chooser.get());
  const QVariant answer = co_await choosing;
  // A closed chooser yields an invalid answer and ends the flow. The root key is checked again
  // because it may be gone after the wait.
  if (!flow.current() || !answer.isValid() || !session.rootKey()) co_return;
  const QString mode = answer.toString();

  // Locking is deferred while the device store writes the record.
  const DeferLockScope deferring(session, DeferredLock::Never);
  Json record = m_trust.deviceRecord(&*session.rootKey(), session.keyring);
  auto configuring = m_context.device().configure(std::move(record), mode);
  co_await configuring;
  if (!flow.current()) co_return;
  m_context.screen.applyProtectionMode(mode);
  m_context.screen.touch();
  // The notice follows `deviceStatus.autoLock` as it stands after applying the mode, not the mode
  // string itself.
  m_context.notice.text = m_context.deviceStatus.autoLock
                              ? QStringLiteral("Bloqueio ativado. Seu PIN sempre será uma alternativa.")
                              : QStringLiteral("Entrada direta ativada neste aparelho.");
  m_context.screen.redraw();
}

}  // namespace kd
