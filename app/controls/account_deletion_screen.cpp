/*
 * Drives the account-deletion page through two service calls run as detached coroutines. The start
 * call's reply becomes the challenge. The confirm call sends the challenge id, the code and the
 * confirmation word; on success it runs the after-deletion step and closes the page. beginCall and
 * endCall bracket each call, setting busy and the error text, and the public entry points start
 * nothing while busy or once the page has finished. Both coroutines check the page again through a
 * QPointer after awaiting, because it may have been destroyed or closed meanwhile.
 */
#include "account_deletion_screen.h"

#include <QPointer>
#include <QRegularExpression>
#include <QUrl>
#include <exception>
#include <utility>

#include "core/detached_task.h"
#include "core/failures.h"
#include "core/json_fields.h"

namespace kd {
namespace {

// A format failure carries the system's own sentence; service, connection and session failures
// all read the same.
QString callFailureText(const std::exception_ptr& failure) {
  // Rethrowing is how the type behind an exception_ptr is inspected: a FormatFailure keeps its own
  // text, and anything else gets the one generic sentence.
  try {
    std::rethrow_exception(failure);
  } catch (const FormatFailure& format) {
    return format.text();
  } catch (...) {
    return QStringLiteral("Não foi possível concluir. Tente novamente.");
  }
}

}  // namespace

AccountDeletionScreenModel::AccountDeletionScreenModel(ApiStep api, AfterDeletion afterDeletion,
                                                       QObject* parent)
    : DialogModel(QUrl(QStringLiteral("qrc:/Keldora/AccountDeletionScreen.qml")), false, parent),
      m_api(std::move(api)),
      m_afterDeletion(std::move(afterDeletion)) {}

QString AccountDeletionScreenModel::challengeText() const {
  if (!m_challenge) return {};
  return QStringLiteral("Código enviado para %1. Válido por 10 minutos.")
      .arg(qTextOrEmpty(*m_challenge, "email"));
}

void AccountDeletionScreenModel::submit(const QString& code, const QString& confirmation) {
  // Keeps two calls from overlapping, since both would write the challenge and the busy flag.
  if (m_busy || isFinished()) return;
  if (!m_challenge) {
    detach(startTask());
    return;
  }
  // When a field fails, only its message is updated and no call is made.
  if (fieldsPass(code, confirmation)) detach(confirmTask(code, confirmation));
}

void AccountDeletionScreenModel::resend() {
  if (m_busy || isFinished() || !m_challenge) return;
  detach(startTask());
}

void AccountDeletionScreenModel::back() {
  if (!m_busy) dismiss();
}

bool AccountDeletionScreenModel::fieldsPass(const QString& code, const QString& confirmation) {
  // Static so the pattern is compiled once; the anchors make "1234567" or " 123456" fail.
  static const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}$"));
  const QString codeMessage =
      sixDigits.match(code).hasMatch() ? QString() : QStringLiteral("Informe os 6 dígitos.");
  const QString confirmationMessage =
      confirmation == QLatin1String("EXCLUIR") ? QString() : QStringLiteral("Digite EXCLUIR para confirmar.");
  // Emits only when a message really changes, so repeating a submit with the same mistake sends no
  // new notification.
  if (codeMessage != m_codeMessage || confirmationMessage != m_confirmationMessage) {
    m_codeMessage = codeMessage;
    m_confirmationMessage = confirmationMessage;
    emit fieldMessagesChanged();
  }
  return codeMessage.isEmpty() && confirmationMessage.isEmpty();
}

QCoro::Task<void> AccountDeletionScreenModel::startTask() {
  beginCall();
  // Taken before the first await, because after it this object may be gone and the guard becomes
  // null.
  QPointer<AccountDeletionScreenModel> self(this);
  QString failure;
  Json reply;
  try {
    // The step is copied so that it outlives the page should the page go away meanwhile.
    const ApiStep api = m_api;
    auto starting = api(QStringLiteral("/me/deletion/start"), Json::object());
    reply = co_await starting;
    // Both keys are used later: a reply without them is a failed start.
    static_cast<void>(textField(reply, "challenge_id"));
    static_cast<void>(textField(reply, "email"));
  } catch (...) {
    failure = callFailureText(std::current_exception());
  }
  // If the page closed while waiting, the reply is dropped and busy is left as it was.
  if (!self || isFinished()) co_return;
  if (failure.isEmpty()) {
    // A resend also reaches this line, so the new reply replaces the old challenge.
    m_challenge = std::move(reply);
    emit challengeChanged();
  }
  endCall(failure);
}

QCoro::Task<void> AccountDeletionScreenModel::confirmTask(QString code, QString confirmation) {
  beginCall();
  QPointer<AccountDeletionScreenModel> self(this);
  QString failure;
  try {
    const ApiStep api = m_api;
    const AfterDeletion afterDeletion = m_afterDeletion;
    // The challenge is present here, because submit calls this only when it has one.
    Json body = {{"challenge_id", (*m_challenge)["challenge_id"]},
                 {"code", toUtf8(code)},
                 {"confirmation", toUtf8(confirmation)}};
    auto confirming = api(QStringLiteral("/me/deletion/confirm"), std::move(body));
    co_await confirming;
    // Runs only when the confirm call did not throw. If it fails, the page shows the same error
    // text as a failed confirm and stays open.
    auto forgetting = afterDeletion();
    co_await forgetting;
  } catch (...) {
    failure = callFailureText(std::current_exception());
  }
  if (!self || isFinished()) co_return;
  if (failure.isEmpty()) {
    // Success closes the page without endCall, so busy stays true; later calls are refused because
    // the page is finished.
    dismiss();
    co_return;
  }
  endCall(failure);
}

void AccountDeletionScreenModel::beginCall() {
  m_busy = true;
  emit busyChanged();
  if (m_errorText.isEmpty()) return;
  m_errorText.clear();
  emit errorTextChanged();
}

void AccountDeletionScreenModel::endCall(const QString& failure) {
  // An empty failure clears a shown error. A failure equal to the current text emits nothing.
  if (failure != m_errorText) {
    m_errorText = failure;
    emit errorTextChanged();
  }
  m_busy = false;
  emit busyChanged();
}

}  // namespace kd
