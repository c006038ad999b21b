/*
 * Backs the import dialog: "choose", then "preview", "running" and "done". readTask reads the
 * chosen file, tells an encrypted export from a CSV text, refreshes the item list and builds an
 * ImportPlan. Every preview count is derived from that plan under the skipDuplicates switch.
 * runTask hands the plan to runImport with hooks. The progress hook feeds the bar, and the
 * cancelled hook polls a flag that cancel sets. After each await, the QPointer and isFinished
 * checks end the task when the dialog is gone or closed.
 */
#include "import_dialog.h"

#include <QPointer>
#include <utility>

#include "core/detached_task.h"
#include "core/failures.h"
#include "core/json_fields.h"
#include "transfer/csv_text.h"
#include "transfer/export_file.h"
#include "transfer/import_run.h"
#include "transfer/import_source.h"
#include "workspace/workspace_failure_text.h"

namespace kd {
namespace {

QString rowLine(int line, const QString& text) {
  return QStringLiteral("Linha %1: %2").arg(line).arg(text);
}

}  // namespace

ImportDialogModel::ImportDialogModel(ImportActions actions, QObject* parent)
    : DialogModel(QUrl(QStringLiteral("qrc:/Keldora/ImportDialog.qml")), true, parent),
      m_actions(std::move(actions)) {
  setClosesOnPressOutside(false);
}

void ImportDialogModel::setStep(const QString& step) {
  m_step = step;
  emit changed();
}

void ImportDialogModel::setFilePath(const QString& path) {
  // A new file drops needsPassword, so a CSV picked after an export does not keep asking for a
  // password.
  if (path == m_filePath || m_step != QLatin1String("choose")) return;
  m_filePath = path;
  m_needsPassword = false;
  m_errorText.clear();
  emit changed();
}

void ImportDialogModel::chooseFile(const QUrl& url) {
  setFilePath(url.toLocalFile());
}

void ImportDialogModel::setSemicolon(bool semicolon) {
  if (semicolon == m_semicolon || m_step != QLatin1String("choose")) return;
  m_semicolon = semicolon;
  emit changed();
}

void ImportDialogModel::setSkipDuplicates(bool skip) {
  // The switch matters only while a preview is shown; each new plan resets it to true.
  if (skip == m_skipDuplicates || m_step != QLatin1String("preview")) return;
  m_skipDuplicates = skip;
  emit changed();
}

QString ImportDialogModel::layoutText() const {
  return m_plan ? layoutName(m_plan->layout) : QString();
}

QString ImportDialogModel::encodingNote() const {
  if (!m_plan || !m_plan->latin1) return {};
  return QStringLiteral(
      "O arquivo não está em UTF-8 e foi lido como Latin-1 (ISO-8859-1). Confira os acentos depois de "
      "importar.");
}

int ImportDialogModel::loginCount() const {
  // The second argument is true when duplicates are not skipped, so the counts then include them.
  return m_plan ? m_plan->countOf("login", !m_skipDuplicates) : 0;
}

int ImportDialogModel::noteCount() const {
  return m_plan ? m_plan->countOf("note", !m_skipDuplicates) : 0;
}

int ImportDialogModel::otherCount() const {
  return m_plan ? m_plan->otherCount(!m_skipDuplicates) : 0;
}

int ImportDialogModel::folderCount() const {
  return m_plan ? static_cast<int>(m_plan->newFolders.size()) : 0;
}

int ImportDialogModel::createCount() const {
  // Rows to create plus new folders, which is also the first progress total. For example, 7 rows
  // and 2 new folders give 9.
  return m_plan ? static_cast<int>(m_plan->rowsToCreate(!m_skipDuplicates).size()) + folderCount() : 0;
}

QVariantList ImportDialogModel::skippedRows() const {
  QVariantList rows;
  if (m_plan)
    for (const SkippedRow& row : m_plan->skipped) rows.append(rowLine(row.line, row.reason));
  return rows;
}

QVariantList ImportDialogModel::duplicateRows() const {
  QVariantList rows;
  if (!m_plan) return rows;
  for (const ImportRow& row : m_plan->duplicates) {
    const QString user = qTextOrEmpty(row.data, "username");
    const QString title = qTextOrEmpty(row.data, "title");
    // With no username the line shows only the title; otherwise it shows "title (user)".
    rows.append(rowLine(row.line, user.isEmpty() ? title : QStringLiteral("%1 (%2)").arg(title, user)));
  }
  return rows;
}

void ImportDialogModel::readFile(const QString& password) {
  detach(readTask(password));
}

QCoro::Task<void> ImportDialogModel::readTask(QString password) {
  // m_reading keeps a second read from starting while one is still awaiting.
  if (m_reading || m_step != QLatin1String("choose") || isFinished()) co_return;
  QPointer<ImportDialogModel> self(this);
  m_reading = true;
  m_errorText.clear();
  emit changed();
  std::optional<ImportPlan> plan;
  QString failure;
  try {
    // Thrown so that an empty path reaches errorText by the same path as every other failure.
    if (m_filePath.trimmed().isEmpty()) throw FormatFailure(QStringLiteral("Escolha o arquivo a importar."));
    QByteArray bytes = readImportFile(m_filePath);
    ImportSource source;
    // Only a JSON file with the export's format field is treated as an export; anything else is
    // read as CSV.
    if (isVaultExport(bytes)) {
      if (password.isEmpty()) {
        // needsPassword makes the view show the password field, and the throw puts the reason
        // under it.
        m_needsPassword = true;
        throw FormatFailure(
            QStringLiteral("Este arquivo é uma exportação cifrada. Informe a senha da exportação."));
      }
      auto opening = openExport(m_actions.crypto, std::move(bytes), std::move(password));
      const Json document = co_await opening;
      source = readExportSource(document);
    } else {
      // The separator follows the semicolon switch, which is set in the choose step.
      source = readCsvSource(decodeImportText(bytes), m_semicolon ? QLatin1Char(';') : QLatin1Char(','));
    }
    if (!self || isFinished()) co_return;
    // Duplicates are found against the list as the service has it now: what an earlier,
    // interrupted run stored is among them even if the list was not refreshed since.
    if (m_actions.refresh) {
      auto refreshing = m_actions.refresh();
      co_await refreshing;
      if (!self || isFinished()) co_return;
    }
    // The plan is checked against the items after the refresh above, so duplicates include
    // everything already stored.
    plan = planImport(std::move(source), *m_actions.items);
  } catch (...) {
    failure = workspaceFailureText(std::current_exception());
  }
  if (!self || isFinished()) co_return;
  m_reading = false;
  // On success this clears the error; on failure the step stays "choose" with no plan.
  m_errorText = failure;
  if (plan) {
    m_plan = std::move(plan);
    // Each new preview starts with duplicates skipped.
    m_skipDuplicates = true;
    m_step = QStringLiteral("preview");
  }
  emit changed();
}

void ImportDialogModel::back() {
  if (m_step != QLatin1String("preview")) return;
  m_plan.reset();
  m_errorText.clear();
  setStep(QStringLiteral("choose"));
}

void ImportDialogModel::start() {
  detach(runTask());
}

QCoro::Task<void> ImportDialogModel::runTask() {
  if (m_step != QLatin1String("preview") || !m_plan || isFinished()) co_return;
  QPointer<ImportDialogModel> self(this);
  m_progressDone = 0;
  // Seeded so the bar has a total before the first progress call.
  m_progressTotal = createCount();
  m_cancelling = false;
  m_errorText.clear();
  setStep(QStringLiteral("running"));

  ImportRunHooks hooks;
  hooks.store = m_actions.store;
  hooks.items = m_actions.items;
  hooks.progress = [self, activity = m_actions.activity](int done, int total) {
    // Activity is reported even when the dialog is gone, since items are still being stored.
    if (activity) activity();
    if (!self) return;
    self->m_progressDone = done;
    self->m_progressTotal = total;
    emit self->changed();
  };
  // A dialog closed from outside (a lock) stops the run as well.
  hooks.cancelled = [self] { return !self || self->m_cancelling || self->isFinished(); };
  // Duplicates are stored as well only when the switch is off.
  auto running = runImport(*m_plan, !m_skipDuplicates, std::move(hooks));
  const ImportOutcome outcome = co_await running;
  if (!self || isFinished()) co_return;
  // What was stored shows in the list after one refresh; a refresh that fails is said after the
  // outcome, which it does not change.
  QString refreshFailed;
  // A refresh is needed only when something was created.
  if (outcome.created > 0 && m_actions.refresh) {
    try {
      auto refreshing = m_actions.refresh();
      co_await refreshing;
    } catch (...) {
      refreshFailed = QStringLiteral(" A lista não pôde ser atualizada: %1")
                          .arg(workspaceFailureText(std::current_exception()));
    }
    if (!self || isFinished()) co_return;
  }

  const QString counted =
      QStringLiteral("%1 de %2 itens importados.").arg(outcome.created).arg(outcome.total);
  const QString again = QStringLiteral(
      "Importe o mesmo arquivo de novo para continuar: o que já foi importado aparece como duplicado e é "
      "ignorado.");
  // A failure takes precedence over a cancellation; both messages tell the person that importing
  // again resumes, because stored rows then plan as duplicates.
  if (outcome.failure)
    m_resultText = QStringLiteral("A importação parou. %1 %2 %3")
                       .arg(workspaceFailureText(outcome.failure), counted, again);
  else if (outcome.cancelled)
    m_resultText = QStringLiteral("Importação cancelada. %1 %2").arg(counted, again);
  else
    m_resultText = outcome.total == 1 ? QStringLiteral("1 item importado.")
                                      : QStringLiteral("%1 itens importados.").arg(outcome.created);
  m_resultText += refreshFailed;
  // The plan is no longer needed, and "done" has no way back to the preview.
  m_plan.reset();
  setStep(QStringLiteral("done"));
}

void ImportDialogModel::cancel() {
  if (m_step == QLatin1String("running")) {
    // A second cancel while stopping changes nothing; runImport sees the flag through
    // hooks.cancelled after the entry being saved.
    if (m_cancelling) return;
    m_cancelling = true;
    emit changed();
    return;
  }
  // Outside the run, the dialog closes unless a read is still awaiting.
  if (!m_reading) dismiss();
}

}  // namespace kd
