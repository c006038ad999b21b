/*
 * Turns received invitations into display rows and lets only pending ones be chosen. The
 * constructor fixes each row's email, its detail text and its choosable flag. rows() exposes these
 * as maps, and choose() checks a position against those flags before finishing.
 */
#include "inbox_dialog.h"

#include <QVariantMap>

#include "core/json_fields.h"
#include "workspace/sharing_texts.h"

namespace kd {

InboxDialogModel::InboxDialogModel(const Json& invitations, QObject* parent)
    : DialogModel(QUrl(QStringLiteral("qrc:/Keldora/InboxDialog.qml")), true, parent) {
  if (!invitations.is_array()) return;
  for (const Json& invitation : invitations) {
    // Any state other than accepted, including a missing one, gets the awaiting-acceptance label.
    // Only pending is choosable, so an unknown state is shown but cannot be chosen.
    const QString state = record::hasText(invitation, "state", "accepted")
                              ? QStringLiteral("Aguardando liberação")
                              : QStringLiteral("Aguardando aceite");
    m_rows.append({qTextOrEmpty(invitation, "owner_email"),
                   sharing_texts::invitationPermission(textOrEmpty(invitation, "permission")) +
                       QStringLiteral(" · ") + state,
                   record::hasText(invitation, "state", "pending")});
  }
}

QVariantList InboxDialogModel::rows() const {
  QVariantList rows;
  for (const Row& row : m_rows) {
    rows.append(QVariantMap{{QStringLiteral("email"), row.email},
                            {QStringLiteral("detail"), row.detail},
                            {QStringLiteral("choosable"), row.choosable}});
  }
  return rows;
}

QString InboxDialogModel::emptyText() {
  return QStringLiteral("Nenhum convite recebido. Use o e-mail da sua conta para receber convites.");
}

void InboxDialogModel::choose(int position) {
  // Out-of-range or non-choosable positions are ignored and leave the dialog open.
  if (position >= 0 && position < m_rows.size() && m_rows.at(position).choosable) finish(position);
}

}  // namespace kd
