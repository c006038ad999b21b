#pragma once

#include <QtQml/qqmlregistration.h>
#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

#include "core/json.h"
#include "dialog_model.h"

namespace kd {

// The page that deletes the account: a code is e-mailed on request, then the code and the word
// "EXCLUIR" confirm the deletion, after which the caller's after-deletion step runs. States: no
// challenge → challenge → closed (deleted, or "Voltar"). Busy during each service call; nothing
// closes it from the view while busy.
class AccountDeletionScreenModel : public kd::DialogModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("created by the account deletion flow")
  Q_PROPERTY(bool hasChallenge READ hasChallenge NOTIFY challengeChanged)
  Q_PROPERTY(QString challengeText READ challengeText NOTIFY challengeChanged)
  Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
  Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
  Q_PROPERTY(QString codeMessage READ codeMessage NOTIFY fieldMessagesChanged)
  Q_PROPERTY(QString confirmationMessage READ confirmationMessage NOTIFY fieldMessagesChanged)

 public:
  // A POST to the service with this JSON body; the decoded reply.
  using ApiStep = std::function<QCoro::Task<Json>(QString path, Json body)>;
  // What the device does once the service deleted the account.
  using AfterDeletion = std::function<QCoro::Task<void>()>;

  AccountDeletionScreenModel(ApiStep api, AfterDeletion afterDeletion, QObject* parent = nullptr);

  bool hasChallenge() const { return m_challenge.has_value(); }
  // "Código enviado para <e-mail>. Válido por 10 minutos."; empty without a challenge.
  QString challengeText() const;
  bool busy() const { return m_busy; }
  const QString& errorText() const { return m_errorText; }
  // The field checks' messages, "" while a field passes (or has not been checked yet).
  const QString& codeMessage() const { return m_codeMessage; }
  const QString& confirmationMessage() const { return m_confirmationMessage; }

  // The main button: asks for a code without a challenge, else checks both fields and confirms
  // the deletion. Does nothing while busy.
  Q_INVOKABLE void submit(const QString& code, const QString& confirmation);
  // "Enviar outro código": a new challenge replaces the current one.
  Q_INVOKABLE void resend();
  // "Voltar" and Escape: closes the page without deleting, except while busy.
  Q_INVOKABLE void back();

 signals:
  void challengeChanged();
  void busyChanged();
  void errorTextChanged();
  void fieldMessagesChanged();

 private:
  [[nodiscard]] QCoro::Task<void> startTask();
  [[nodiscard]] QCoro::Task<void> confirmTask(QString code, QString confirmation);
  bool fieldsPass(const QString& code, const QString& confirmation);
  // Busy on, error text cleared; and their end once the page is known to be still open.
  void beginCall();
  void endCall(const QString& failure);

  ApiStep m_api;
  AfterDeletion m_afterDeletion;
  std::optional<Json> m_challenge;
  bool m_busy = false;
  QString m_errorText;
  QString m_codeMessage;
  QString m_confirmationMessage;
};

}  // namespace kd
