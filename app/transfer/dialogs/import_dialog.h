#pragma once

#include <QtQml/qqmlregistration.h>
#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <functional>
#include <optional>

#include "controls/dialog_model.h"
#include "core/json.h"
#include "transfer/import_plan.h"

namespace kd {

class VaultCrypto;

// What the import dialog works with: the vault's items (a stable address), the normal saving of
// one new personal item without refreshing the list (it gives the item's id), and the refresh of
// the list, once after a run.
struct ImportActions {
  const Json* items = nullptr;
  std::function<QCoro::Task<std::string>(Json data)> store;
  std::function<QCoro::Task<void>()> refresh;
  const VaultCrypto* crypto = nullptr;
  // Called after every stored item: a long import counts as activity, so the vault does not lock
  // for inactivity under it.
  std::function<void()> activity;
};

// "Importar dados": a file is chosen and read ("choose"), what it would create is shown without
// writing anything ("preview"), the entries are saved one by one with a progress bar and a cancel
// button ("running"), and the outcome is shown ("done"). A press outside never closes it, nor
// does anything but its own cancel while it runs.
class ImportDialogModel : public kd::DialogModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("created by the account menu")
  Q_PROPERTY(QString step READ step NOTIFY changed)
  Q_PROPERTY(QString filePath READ filePath WRITE setFilePath NOTIFY changed)
  Q_PROPERTY(bool semicolon READ semicolon WRITE setSemicolon NOTIFY changed)
  Q_PROPERTY(bool needsPassword READ needsPassword NOTIFY changed)
  Q_PROPERTY(bool reading READ reading NOTIFY changed)
  Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
  Q_PROPERTY(QString layoutText READ layoutText NOTIFY changed)
  Q_PROPERTY(QString encodingNote READ encodingNote NOTIFY changed)
  Q_PROPERTY(bool skipDuplicates READ skipDuplicates WRITE setSkipDuplicates NOTIFY changed)
  Q_PROPERTY(int loginCount READ loginCount NOTIFY changed)
  Q_PROPERTY(int noteCount READ noteCount NOTIFY changed)
  Q_PROPERTY(int otherCount READ otherCount NOTIFY changed)
  Q_PROPERTY(int folderCount READ folderCount NOTIFY changed)
  Q_PROPERTY(int createCount READ createCount NOTIFY changed)
  Q_PROPERTY(QVariantList skippedRows READ skippedRows NOTIFY changed)
  Q_PROPERTY(QVariantList duplicateRows READ duplicateRows NOTIFY changed)
  Q_PROPERTY(int progressDone READ progressDone NOTIFY changed)
  Q_PROPERTY(int progressTotal READ progressTotal NOTIFY changed)
  Q_PROPERTY(bool cancelling READ cancelling NOTIFY changed)
  Q_PROPERTY(QString resultText READ resultText NOTIFY changed)

 public:
  explicit ImportDialogModel(ImportActions actions, QObject* parent = nullptr);

  const QString& step() const { return m_step; }
  const QString& filePath() const { return m_filePath; }
  void setFilePath(const QString& path);
  bool semicolon() const { return m_semicolon; }
  void setSemicolon(bool semicolon);
  bool needsPassword() const { return m_needsPassword; }
  bool reading() const { return m_reading; }
  const QString& errorText() const { return m_errorText; }
  QString layoutText() const;
  QString encodingNote() const;
  bool skipDuplicates() const { return m_skipDuplicates; }
  void setSkipDuplicates(bool skip);
  int loginCount() const;
  int noteCount() const;
  int otherCount() const;
  int folderCount() const;
  int createCount() const;
  // "Linha N: motivo", in the file's order.
  QVariantList skippedRows() const;
  // "Linha N: título (usuário)", in the file's order.
  QVariantList duplicateRows() const;
  int progressDone() const { return m_progressDone; }
  int progressTotal() const { return m_progressTotal; }
  bool cancelling() const { return m_cancelling; }
  const QString& resultText() const { return m_resultText; }
  // The plan of the preview, while one is shown.
  const std::optional<ImportPlan>& plan() const { return m_plan; }

  // The file picked in the file dialog.
  Q_INVOKABLE void chooseFile(const QUrl& url);
  // "Ler arquivo": reads the chosen file and shows the preview, or the failure under the fields.
  // An export of ours needs its password (`password`, ignored for CSV files).
  Q_INVOKABLE void readFile(const QString& password);
  // "Voltar" from the preview to the choice of file.
  Q_INVOKABLE void back();
  // "Importar": saves the planned entries.
  Q_INVOKABLE void start();
  // "Cancelar": closes the dialog, or while running stops after the entry being saved.
  Q_INVOKABLE void cancel();
  // "Concluir" once done.
  Q_INVOKABLE void conclude() { finish(true); }

  // The operations behind readFile and start, awaitable for tests.
  [[nodiscard]] QCoro::Task<void> readTask(QString password);
  [[nodiscard]] QCoro::Task<void> runTask();

 signals:
  void changed();

 private:
  void setStep(const QString& step);

  ImportActions m_actions;
  QString m_step = QStringLiteral("choose");
  QString m_filePath;
  bool m_semicolon = false;
  bool m_needsPassword = false;
  bool m_reading = false;
  QString m_errorText;
  std::optional<ImportPlan> m_plan;
  bool m_skipDuplicates = true;
  int m_progressDone = 0;
  int m_progressTotal = 0;
  bool m_cancelling = false;
  QString m_resultText;
};

}  // namespace kd
