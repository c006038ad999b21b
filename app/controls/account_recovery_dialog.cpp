/*
 * Runs the recovery request as a detached coroutine. send trims the address and starts it.
 * setSending and setErrorText change state and emit only on a real change. A successful request
 * marks the dialog sent for good, so any further send is ignored.
 */
#include "account_recovery_dialog.h"

#include <QPointer>
#include <QUrl>
#include <exception>
#include <utility>

#include "core/detached_task.h"
#include "core/failure_text.h"

namespace kd {

AccountRecoveryDialogModel::AccountRecoveryDialogModel(QString initialEmail, RequestStep request,
                                                       QObject* parent)
    : DialogModel(QUrl(QStringLiteral("qrc:/Keldora/AccountRecoveryDialog.qml")), false, parent),
      m_initialEmail(std::move(initialEmail)),
      m_request(std::move(request)) {}

void AccountRecoveryDialogModel::send(const QString& email) {
  // One request at a time, none after success, and none once the dialog has closed.
  if (m_sending || m_sent || isFinished()) return;
  detach(sendTask(email.trimmed()));
}

QCoro::Task<void> AccountRecoveryDialogModel::sendTask(QString email) {
  setSending(true);
  // A retry begins with the previous failure's text cleared.
  setErrorText(QString());
  QPointer<AccountRecoveryDialogModel> self(this);
  QString failure;
  bool requested = false;
  try {
    // The step is copied so that it outlives the dialog should the dialog go away meanwhile.
    const RequestStep step = m_request;
    auto requesting = step(std::move(email));
    co_await requesting;
    requested = true;
  } catch (...) {
    failure = actionFailureText(std::current_exception());
  }
  // The dialog may have been deleted or closed while the request ran; if so, none of its state is
  // touched.
  if (!self || isFinished()) co_return;
  if (requested) {
    m_sent = true;
    emit sentChanged();
  } else {
    setErrorText(failure);
  }
  setSending(false);
}

void AccountRecoveryDialogModel::close() {
  if (!m_sending) dismiss();
}

void AccountRecoveryDialogModel::setSending(bool sending) {
  if (sending == m_sending) return;
  m_sending = sending;
  emit sendingChanged();
}

void AccountRecoveryDialogModel::setErrorText(const QString& text) {
  if (text == m_errorText) return;
  m_errorText = text;
  emit errorTextChanged();
}

}  // namespace kd
