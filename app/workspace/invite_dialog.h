#pragma once

#include <QtQml/qqmlregistration.h>
#include <QString>
#include <QVariantList>

#include "controls/dialog_model.h"
#include "core/json.h"

namespace kd {

// "Convidar pessoa": an e-mail address and a permission for a new member of one collection.
// "Enviar convite" (or Enter) finishes with the QVariantMap {"email": the text as typed, trimmed,
// unchecked; "permission": "view" or "edit"}; "Cancelar", Escape and closeAll finish without a
// result. A press outside does not close it.
class InviteDialogModel : public kd::DialogModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("opened by the vault workspace")
  Q_PROPERTY(QString collectionTitle READ collectionTitle CONSTANT)
  // The drop-down's choices, the first one preselected: {"value", "label"}.
  Q_PROPERTY(QVariantList permissions READ permissions CONSTANT)

 public:
  // `collection`: the sharing client's collection record the invitation is for.
  explicit InviteDialogModel(const Json& collection, QObject* parent = nullptr);

  const QString& collectionTitle() const { return m_collectionTitle; }
  static QVariantList permissions();

  // `permission`: a choice's value; anything else invites with view only.
  Q_INVOKABLE void send(const QString& email, const QString& permission);
  Q_INVOKABLE void cancel() { dismiss(); }

 private:
  QString m_collectionTitle;
};

}  // namespace kd
