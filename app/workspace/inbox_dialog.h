#pragma once

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QString>
#include <QVariantList>

#include "controls/dialog_model.h"
#include "core/json.h"

namespace kd {

// "Convites recebidos": the invitations this user received. Choosing one still "pending"
// finishes the dialog with its position (an int) in the list it was made from; the others cannot
// be chosen. "Fechar", Escape, a press outside and closeAll finish without a result.
class InboxDialogModel : public kd::DialogModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("opened by the vault workspace")
  // One per invitation, in the list's order: {"email" (the owner's), "detail" (permission and
  // state), "choosable"}.
  Q_PROPERTY(QVariantList rows READ rows CONSTANT)
  Q_PROPERTY(QString emptyText READ emptyText CONSTANT)

 public:
  // `invitations`: the sharing client's received invitations ("owner_email", "permission", "state").
  explicit InboxDialogModel(const Json& invitations, QObject* parent = nullptr);

  QVariantList rows() const;
  static QString emptyText();

  Q_INVOKABLE void choose(int position);

 private:
  struct Row {
    QString email;
    QString detail;
    bool choosable;
  };
  QList<Row> m_rows;
};

}  // namespace kd
