#pragma once

#include <QtQml/qqmlregistration.h>
#include <QCoroTask>
#include <QString>
#include <functional>

#include "core/secret_bytes.h"
#include "dialog_model.h"

namespace kd {

// Sets a new vault password: two fields checked only when saving, then the caller's save step
// runs with the typed password in a zeroed buffer. States: editing → saving → done (the step's
// result sentence) or back to editing with the failure's text. Escape and "Cancelar" close it
// while editing; a press outside never does, and nothing closes it from the view while saving.
class VaultPasswordDialogModel : public kd::DialogModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("created by the vault password change")
  Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
  Q_PROPERTY(bool done READ done NOTIFY doneChanged)
  Q_PROPERTY(QString passwordMessage READ passwordMessage NOTIFY fieldMessagesChanged)
  Q_PROPERTY(QString confirmationMessage READ confirmationMessage NOTIFY fieldMessagesChanged)
  Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
  Q_PROPERTY(QString resultText READ resultText NOTIFY doneChanged)

 public:
  // Stores the new password and returns the sentence shown after success; raises otherwise.
  using SaveStep = std::function<QCoro::Task<QString>(SecretBytes newPassword)>;

  explicit VaultPasswordDialogModel(SaveStep save, QObject* parent = nullptr);

  bool saving() const { return m_saving; }
  bool done() const { return m_done; }
  // The field checks' messages, "" while a field passes (or has not been checked yet).
  const QString& passwordMessage() const { return m_passwordMessage; }
  const QString& confirmationMessage() const { return m_confirmationMessage; }
  const QString& errorText() const { return m_errorText; }
  const QString& resultText() const { return m_resultText; }

  // "Confirmar e salvar": checks both fields and, when they pass, starts the save step with the
  // password. True when the step started: the view then empties both fields, so that a failed
  // attempt is typed again. Does nothing while saving or once done.
  Q_INVOKABLE bool save(const QString& password, const QString& confirmation);
  // "Cancelar" and Escape: closes without a result, except while saving.
  Q_INVOKABLE void cancel();
  // "Concluir": closes the dialog once done.
  Q_INVOKABLE void conclude();

 signals:
  void savingChanged();
  void doneChanged();
  void fieldMessagesChanged();
  void errorTextChanged();

 private:
  [[nodiscard]] QCoro::Task<void> saveTask(SecretBytes newPassword);
  void setSaving(bool saving);
  void setErrorText(const QString& text);

  SaveStep m_save;
  bool m_saving = false;
  bool m_done = false;
  QString m_passwordMessage;
  QString m_confirmationMessage;
  QString m_errorText;
  QString m_resultText;
};

}  // namespace kd
