#pragma once

#include <QtQml/qqmlregistration.h>
#include <QCoroTask>
#include <QString>
#include <functional>

#include "dialog_model.h"

namespace kd {

// Asks the service to e-mail a link for a new sign-in password. States: editing → sending → sent
// (only the confirmation and "Concluir" remain), or back to editing with the failure's text.
// "Cancelar", "Concluir" and Escape close it, never while sending.
class AccountRecoveryDialogModel : public kd::DialogModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("created by the account recovery flow")
  Q_PROPERTY(QString initialEmail READ initialEmail CONSTANT)
  Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
  Q_PROPERTY(bool sent READ sent NOTIFY sentChanged)
  Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)

 public:
  // Sends the request for this e-mail; raises when the service refused or could not be reached.
  using RequestStep = std::function<QCoro::Task<void>(QString email)>;

  AccountRecoveryDialogModel(QString initialEmail, RequestStep request, QObject* parent = nullptr);

  const QString& initialEmail() const { return m_initialEmail; }
  bool sending() const { return m_sending; }
  bool sent() const { return m_sent; }
  const QString& errorText() const { return m_errorText; }

  // "Enviar recuperação": sends the e-mail trimmed of surrounding white space. Does nothing while
  // sending or once sent.
  Q_INVOKABLE void send(const QString& email);
  // "Cancelar", "Concluir" and Escape.
  Q_INVOKABLE void close();

 signals:
  void sendingChanged();
  void sentChanged();
  void errorTextChanged();

 private:
  [[nodiscard]] QCoro::Task<void> sendTask(QString email);
  void setSending(bool sending);
  void setErrorText(const QString& text);

  QString m_initialEmail;
  RequestStep m_request;
  bool m_sending = false;
  bool m_sent = false;
  QString m_errorText;
};

}  // namespace kd
