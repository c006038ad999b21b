/*
 * Backs the export dialog, which moves from "form" to an optional "confirm" to "working" and
 * "done". submit checks the fields and keeps the typed passwords in members until writeTask takes
 * them out. back and cancel overwrite those members instead. writeTask proves the owner through
 * the actions, then writes either the plain browser CSV or the sealed export file. Any failure
 * sends the dialog back to "form" with a sentence in errorText. After each await, the QPointer and
 * isFinished checks stop the task from touching a model that was deleted or closed meanwhile.
 */
#include "export_dialog.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <utility>

#include "core/detached_task.h"
#include "core/failures.h"
#include "core/local_files.h"
#include "core/secret_bytes.h"
#include "transfer/export_file.h"
#include "workspace/workspace_failure_text.h"

namespace kd {
namespace {

// Applies only to the "encrypted" format: a 13-character password gets the message and 14 passes.
constexpr int kMinimumPasswordLength = 14;

// Overwrites a text that held a password and empties it.
void wipeText(QString& text) {
  text.fill(QChar(0));
  text.clear();
}

// The date is in ISO form (yyyy-MM-dd), so the name changes from day to day. Any format other than
// "csv" gets the ".json" name, which is the one used by "encrypted".
QString defaultName(const QString& format) {
  const QString date = QDate::currentDate().toString(Qt::ISODate);
  return format == QLatin1String("csv") ? QStringLiteral("keldora-exportacao-%1.csv").arg(date)
                                        : QStringLiteral("keldora-exportacao-%1.json").arg(date);
}

}  // namespace

// The item count comes from exportDocument, with its filter of live items and no "trust" kind, and
// is taken once: itemCount is CONSTANT. The path starts as the default folder joined with the
// "encrypted" default name.
ExportDialogModel::ExportDialogModel(ExportActions actions, QString defaultFolder, QObject* parent)
    : DialogModel(QUrl(QStringLiteral("qrc:/Keldora/ExportDialog.qml")), true, parent),
      m_actions(std::move(actions)),
      m_folder(std::move(defaultFolder)) {
  // A press outside does not close the dialog; only cancel or conclude do.
  setClosesOnPressOutside(false);
  m_itemCount = static_cast<int>(exportDocument(*m_actions.items)["items"].size());
  m_filePath = QDir(m_folder).filePath(defaultName(m_format));
}

void ExportDialogModel::setStep(const QString& step) {
  m_step = step;
  emit changed();
}

void ExportDialogModel::setFormat(const QString& format) {
  // The format changes only in the form step, and any value other than the two known ones is
  // ignored.
  if (format == m_format || m_step != QLatin1String("form")) return;
  if (format != QLatin1String("encrypted") && format != QLatin1String("csv")) return;
  // A name the dialog proposed follows the format; one the person chose stays.
  const bool proposed = QFileInfo(m_filePath).fileName() == defaultName(m_format);
  m_format = format;
  if (proposed) m_filePath = QFileInfo(m_filePath).dir().filePath(defaultName(m_format));
  // These messages were about the fields of the previous format.
  m_passwordMessage.clear();
  m_confirmationMessage.clear();
  m_errorText.clear();
  emit changed();
}

void ExportDialogModel::setFilePath(const QString& path) {
  // The path is fixed outside the form step, so the confirmation text and the result name the file
  // actually written.
  if (path == m_filePath || m_step != QLatin1String("form")) return;
  m_filePath = path;
  emit changed();
}

void ExportDialogModel::chooseFile(const QUrl& url) {
  // A URL that is not a local file gives an empty path, which submit then refuses.
  setFilePath(url.toLocalFile());
}

QString ExportDialogModel::confirmTitle() const {
  return m_format == QLatin1String("csv") ? QStringLiteral("Exportar senhas em texto aberto?")
                                          : QStringLiteral("Confirmar exportação");
}

QString ExportDialogModel::confirmText() const {
  const QString name = QFileInfo(m_filePath).fileName();
  if (m_format == QLatin1String("csv"))
    return QStringLiteral(
               "O arquivo %1 terá todas as senhas do cofre pessoal em texto aberto (%2 itens). Qualquer "
               "pessoa "
               "ou programa que o leia verá as senhas. Guarde-o em lugar seguro e apague-o depois de usar.")
        .arg(name)
        .arg(m_itemCount);
  return QStringLiteral(
             "O arquivo %1 terá os %2 itens e pastas do cofre pessoal, cifrados com a senha da exportação. "
             "Sem essa senha ninguém o lê, nem você.")
      .arg(name)
      .arg(m_itemCount);
}

bool ExportDialogModel::submit(const QString& password, const QString& confirmation,
                               const QString& vaultPassword) {
  if (m_step != QLatin1String("form")) return false;
  m_passwordMessage.clear();
  m_confirmationMessage.clear();
  m_errorText.clear();
  bool valid = true;
  // Every check runs before returning, so all messages show at once. The vault-password message
  // only takes errorText when the path message has not.
  if (m_filePath.trimmed().isEmpty()) {
    m_errorText = QStringLiteral("Escolha onde salvar o arquivo.");
    valid = false;
  }
  if (m_format == QLatin1String("encrypted")) {
    if (password.size() < kMinimumPasswordLength) {
      m_passwordMessage = QStringLiteral("Use pelo menos %1 caracteres.").arg(kMinimumPasswordLength);
      valid = false;
    } else if (confirmation != password) {
      m_confirmationMessage = QStringLiteral("As senhas não coincidem.");
      valid = false;
    }
  }
  // The vault password is required only for that proof kind; for the PIN or the confirmation it is
  // passed to prove as typed.
  if (m_actions.proofKind == owner_proof::kVaultPassword && vaultPassword.isEmpty()) {
    if (m_errorText.isEmpty()) m_errorText = QStringLiteral("Informe a senha do cofre.");
    valid = false;
  }
  if (!valid) {
    emit changed();
    return false;
  }
  // The export password is kept only when it will seal the file.
  m_password = m_format == QLatin1String("encrypted") ? password : QString();
  m_vaultPassword = vaultPassword;
  // CSV always goes through the warning; the encrypted format stops at "confirm" only when there
  // is no vault password or PIN to ask for.
  if (m_format == QLatin1String("csv") || m_actions.proofKind == owner_proof::kConfirm)
    setStep(QStringLiteral("confirm"));
  else
    detach(writeTask());
  return true;
}

void ExportDialogModel::confirm() {
  if (m_step == QLatin1String("confirm")) detach(writeTask());
}

void ExportDialogModel::back() {
  if (m_step != QLatin1String("confirm")) return;
  // The view emptied its fields when submit returned true, so going back means typing the
  // passwords again.
  wipeText(m_password);
  wipeText(m_vaultPassword);
  setStep(QStringLiteral("form"));
}

void ExportDialogModel::cancel() {
  // While writing, the task owns the passwords and the file, so cancel does nothing.
  if (m_step == QLatin1String("working")) return;
  wipeText(m_password);
  wipeText(m_vaultPassword);
  dismiss();
}

QCoro::Task<void> ExportDialogModel::writeTask() {
  // This guards against a second confirm that would start a second write, and against a dialog
  // already closed.
  if (m_step == QLatin1String("working") || m_step == QLatin1String("done") || isFinished()) co_return;
  QPointer<ExportDialogModel> self(this);
  setStep(QStringLiteral("working"));
  // Moving the secrets out leaves the members empty, so back or cancel have nothing left to wipe
  // and only this coroutine holds them.
  QString password = std::exchange(m_password, QString());
  QString vaultPassword = std::exchange(m_vaultPassword, QString());
  const QString path = m_filePath;
  const bool plain = m_format == QLatin1String("csv");
  QString failure;
  try {
    // prove throws when the proof fails; the catch turns that into errorText and the step returns
    // to "form".
    auto proving = m_actions.prove(std::move(vaultPassword));
    co_await proving;
    if (!self || isFinished()) co_return;
    if (plain) {
      const SecretBytes text = browserCsv(*m_actions.items);
      writeFileDurably(path, QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    } else {
      auto sealing = sealExport(m_actions.crypto, exportDocument(*m_actions.items), std::move(password));
      const QByteArray file = co_await sealing;
      if (!self || isFinished()) co_return;
      writeFileDurably(path, file);
    }
  } catch (...) {
    // Every exception, from the proof, the sealing or the file write, becomes one sentence for the
    // person.
    failure = workspaceFailureText(std::current_exception());
  }
  if (!self || isFinished()) co_return;
  if (!failure.isEmpty()) {
    m_errorText = failure;
    setStep(QStringLiteral("form"));
    co_return;
  }
  // The count is the one taken in the constructor.
  m_resultText = QStringLiteral("%1 itens exportados para %2.").arg(m_itemCount).arg(path);
  setStep(QStringLiteral("done"));
}

}  // namespace kd
