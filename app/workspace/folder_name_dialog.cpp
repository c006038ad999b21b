/*
 * Holds the fixed texts of the folder-name dialog and turns a confirmation into its result map.
 */
#include "folder_name_dialog.h"

#include <QVariantMap>
#include <utility>

namespace kd {

FolderNameDialogModel::FolderNameDialogModel(QString title, QString fieldLabel, QString initialName,
                                             bool offerSharedChoice, QString confirmLabel, QObject* parent)
    : DialogModel(QUrl(QStringLiteral("qrc:/Keldora/FolderNameDialog.qml")), true, parent),
      m_title(std::move(title)),
      m_fieldLabel(std::move(fieldLabel)),
      m_initialName(std::move(initialName)),
      m_offerSharedChoice(offerSharedChoice),
      m_confirmLabel(std::move(confirmLabel)) {
  setClosesOnPressOutside(false);
}

void FolderNameDialogModel::confirm(const QString& name, bool shared) {
  // The name is cut before it is trimmed: 105 typed characters keep the first 100, then lose any
  // spaces at either end. Shared is false whenever the choice is not offered, whatever is passed.
  finish(QVariantMap{{QStringLiteral("title"), name.left(kMaxLength).trimmed()},
                     {QStringLiteral("shared"), m_offerSharedChoice && shared}});
}

}  // namespace kd
