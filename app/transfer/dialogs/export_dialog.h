#pragma once

#include <QtQml/qqmlregistration.h>
#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <functional>

#include "controls/dialog_model.h"
#include "core/json.h"

namespace kd {

class VaultCrypto;

// How the person proves it is them before an export is written.
namespace owner_proof {
// The vault password, typed in the export dialog.
inline const QString kVaultPassword = QStringLiteral("vault-password");
// The device PIN, asked in the PIN dialog.
inline const QString kPin = QStringLiteral("pin");
// Neither exists: a confirmation that says what will be written.
inline const QString kConfirm = QStringLiteral("confirm");
}  // namespace owner_proof

// What the export dialog works with.
struct ExportActions {
  const Json* items = nullptr;
  const VaultCrypto* crypto = nullptr;
  // One of owner_proof's kinds.
  QString proofKind;
  // Checks the proof (the typed vault password, or asks for the PIN); raises a failure with a
  // sentence for the person when it does not hold.
  std::function<QCoro::Task<void>(QString vaultPassword)> prove;
};

// "Exportar cofre": the personal vault to a file the person chooses, encrypted under a password
// typed twice ("encrypted") or as a plain CSV of the browser layout ("csv"). Steps: "form",
// then "confirm" (the plain CSV's warning that every password is written in the clear, or, when
// there is neither vault password nor PIN, what will be written), "working" and "done".
class ExportDialogModel : public kd::DialogModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("created by the account menu")
  Q_PROPERTY(QString step READ step NOTIFY changed)
  Q_PROPERTY(QString format READ format WRITE setFormat NOTIFY changed)
  Q_PROPERTY(QString filePath READ filePath WRITE setFilePath NOTIFY changed)
  Q_PROPERTY(QString proofKind READ proofKind CONSTANT)
  Q_PROPERTY(int itemCount READ itemCount CONSTANT)
  Q_PROPERTY(QString passwordMessage READ passwordMessage NOTIFY changed)
  Q_PROPERTY(QString confirmationMessage READ confirmationMessage NOTIFY changed)
  Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY changed)
  Q_PROPERTY(QString confirmText READ confirmText NOTIFY changed)
  Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
  Q_PROPERTY(QString resultText READ resultText NOTIFY changed)

 public:
  ExportDialogModel(ExportActions actions, QString defaultFolder, QObject* parent = nullptr);

  const QString& step() const { return m_step; }
  const QString& format() const { return m_format; }
  void setFormat(const QString& format);
  const QString& filePath() const { return m_filePath; }
  void setFilePath(const QString& path);
  const QString& proofKind() const { return m_actions.proofKind; }
  int itemCount() const { return m_itemCount; }
  const QString& passwordMessage() const { return m_passwordMessage; }
  const QString& confirmationMessage() const { return m_confirmationMessage; }
  QString confirmTitle() const;
  QString confirmText() const;
  const QString& errorText() const { return m_errorText; }
  const QString& resultText() const { return m_resultText; }

  // The file picked in the save dialog.
  Q_INVOKABLE void chooseFile(const QUrl& url);
  // "Exportar": checks the fields; goes on to the confirmation when one is due, else writes.
  // True when the fields passed: the view then empties the password fields.
  Q_INVOKABLE bool submit(const QString& password, const QString& confirmation, const QString& vaultPassword);
  // "Exportar mesmo assim" in the confirmation step.
  Q_INVOKABLE void confirm();
  // "Voltar" from the confirmation to the form.
  Q_INVOKABLE void back();
  // "Cancelar" and Escape: closes, except while writing.
  Q_INVOKABLE void cancel();
  Q_INVOKABLE void conclude() { finish(true); }

  // The proof and the writing, awaitable for tests.
  [[nodiscard]] QCoro::Task<void> writeTask();

 signals:
  void changed();

 private:
  void setStep(const QString& step);

  ExportActions m_actions;
  QString m_step = QStringLiteral("form");
  QString m_format = QStringLiteral("encrypted");
  QString m_folder;
  QString m_filePath;
  int m_itemCount = 0;
  // Held from a passing submit until the writing takes them.
  QString m_password;
  QString m_vaultPassword;
  QString m_passwordMessage;
  QString m_confirmationMessage;
  QString m_errorText;
  QString m_resultText;
};

}  // namespace kd
