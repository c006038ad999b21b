/*
 * Builds the folder check-box list from a JSON folder array and keeps the selection the dialog
 * returns. The constructor turns each usable folder item into an id and title pair. rows() joins
 * that list with the selection to produce the checked flags. setChecked() edits the selection and
 * signals, so both properties are read again.
 */
#include "folder_choice_dialog.h"

#include <QVariantMap>
#include <utility>

namespace kd {

FolderChoiceDialogModel::FolderChoiceDialogModel(const Json& folders, QStringList current, QObject* parent)
    : DialogModel(QUrl(QStringLiteral("qrc:/Keldora/FolderChoiceDialog.qml")), true, parent),
      m_selection(std::move(current)) {
  // A non-array yields no folders, but the current selection is still kept.
  if (!folders.is_array()) return;
  for (const Json& folder : folders) {
    // Items without a string id are skipped; a missing or non-string title only leaves the title
    // empty.
    if (!folder.is_object() || !folder.contains("id") || !folder["id"].is_string()) continue;
    QString title;
    const auto data = folder.find("data");
    if (data != folder.end() && data->is_object()) {
      const auto found = data->find("title");
      if (found != data->end() && found->is_string()) title = toQString(found->get<std::string>());
    }
    m_folders.append({toQString(folder["id"].get<std::string>()), title});
  }
}

QVariantList FolderChoiceDialogModel::rows() const {
  QVariantList rows;
  for (const Folder& folder : m_folders) {
    rows.append(QVariantMap{{QStringLiteral("id"), folder.id},
                            {QStringLiteral("title"), folder.title},
                            {QStringLiteral("checked"), m_selection.contains(folder.id)}});
  }
  return rows;
}

QString FolderChoiceDialogModel::emptyText() {
  return QStringLiteral("Crie uma pasta no menu do cofre.");
}

void FolderChoiceDialogModel::setChecked(const QString& id, bool checked) {
  // Returning on no-op changes keeps duplicate ids out and avoids a needless signal.
  if (checked == m_selection.contains(id)) return;
  if (checked)
    m_selection.append(id);
  else
    m_selection.removeAll(id);
  emit selectionChanged();
}

}  // namespace kd
