#include "vault_password_dialog.h"

#include <QPointer>
#include <QUrl>
#include <algorithm>
#include <exception>
#include <utility>

#include "core/detached_task.h"
#include "core/failure_text.h"
#include "core/failures.h"
#include "crypto/password_key.h"

namespace kd {
namespace {

constexpr qsizetype kMinimumCharacters = 14;

// Characters as the person counts them: a pair of UTF-16 surrogates is one.
qsizetype characterCount(const QString& text) {
  return std::count_if(text.cbegin(), text.cend(), [](QChar unit) { return !unit.isLowSurrogate(); });
}

// The error text of a failed save step: an ended session has its own sentence, the system's
// failures read as any failed action, and anything else is a generic sentence.
QString saveFailureText(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const StateFailure&) {
    return QStringLiteral("A sessão expirou. Entre novamente e confirme este dispositivo.");
  } catch (const Failure&) {
    return actionFailureText(failure);
  } catch (...) {
    return QStringLiteral("Não foi possível concluir. Verifique a conexão e tente novamente.");
  }
}

}  // namespace

VaultPasswordDialogModel::VaultPasswordDialogModel(SaveStep save, QObject* parent)
    : DialogModel(QUrl(QStringLiteral("qrc:/Keldora/VaultPasswordDialog.qml")), false, parent),
      m_save(std::move(save)) {
  setClosesOnPressOutside(false);
}

bool VaultPasswordDialogModel::save(const QString& password, const QString& confirmation) {
  if (m_saving || m_done || isFinished()) return false;
  const QString passwordMessage = characterCount(password) >= kMinimumCharacters
                                      ? QString()
                                      : QStringLiteral("Use pelo menos 14 caracteres.");
  const QString confirmationMessage =
      confirmation == password ? QString() : QStringLiteral("As senhas não coincidem.");
  if (passwordMessage != m_passwordMessage || confirmationMessage != m_confirmationMessage) {
    m_passwordMessage = passwordMessage;
    m_confirmationMessage = confirmationMessage;
    emit fieldMessagesChanged();
  }
  if (!passwordMessage.isEmpty() || !confirmationMessage.isEmpty()) return false;
  detach(saveTask(secretUtf8(password)));
  return true;
}

QCoro::Task<void> VaultPasswordDialogModel::saveTask(SecretBytes newPassword) {
  setSaving(true);
  setErrorText(QString());
  QPointer<VaultPasswordDialogModel> self(this);
  QString result;
  QString failure;
  bool saved = false;
  try {
    // The step is copied so that it outlives the dialog should the dialog go away meanwhile.
    const SaveStep step = m_save;
    auto saving = step(std::move(newPassword));
    result = co_await saving;
    saved = true;
  } catch (...) {
    failure = saveFailureText(std::current_exception());
  }
  if (!self || isFinished()) co_return;
  if (saved) {
    m_resultText = result;
    m_done = true;
    emit doneChanged();
  } else {
    setErrorText(failure);
  }
  setSaving(false);
}

void VaultPasswordDialogModel::cancel() {
  if (m_saving) return;
  dismiss();
}

void VaultPasswordDialogModel::conclude() {
  if (m_done) dismiss();
}

void VaultPasswordDialogModel::setSaving(bool saving) {
  if (saving == m_saving) return;
  m_saving = saving;
  emit savingChanged();
}

void VaultPasswordDialogModel::setErrorText(const QString& text) {
  if (text == m_errorText) return;
  m_errorText = text;
  emit errorTextChanged();
}

}  // namespace kd
