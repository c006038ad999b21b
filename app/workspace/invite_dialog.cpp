/*
 * Supplies the collection title and permission choices for the invite dialog and builds its result
 * map.
 */
#include "invite_dialog.h"

#include <QVariantMap>

#include "workspace/sharing_texts.h"

namespace kd {
namespace {

const QString kView = QStringLiteral("view");
const QString kEdit = QStringLiteral("edit");

}  // namespace

InviteDialogModel::InviteDialogModel(const Json& collection, QObject* parent)
    : DialogModel(QUrl(QStringLiteral("qrc:/Keldora/InviteDialog.qml")), true, parent),
      m_collectionTitle(sharing_texts::collectionTitle(collection)) {
  setClosesOnPressOutside(false);
}

QVariantList InviteDialogModel::permissions() {
  QVariantList choices;
  // View is listed first, so it is the preselected choice; both labels come from the shared
  // invitation-permission texts.
  for (const QString& value : {kView, kEdit}) {
    choices.append(
        QVariantMap{{QStringLiteral("value"), value},
                    {QStringLiteral("label"), sharing_texts::invitationPermission(toUtf8(value))}});
  }
  return choices;
}

void InviteDialogModel::send(const QString& email, const QString& permission) {
  // Any permission other than exactly edit, including an empty one, becomes view.
  finish(QVariantMap{{QStringLiteral("email"), email.trimmed()},
                     {QStringLiteral("permission"), permission == kEdit ? kEdit : kView}});
}

}  // namespace kd
