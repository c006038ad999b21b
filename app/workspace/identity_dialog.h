#pragma once

#include <QtQml/qqmlregistration.h>
#include <QString>

#include "controls/dialog_model.h"

namespace kd {

// "Minha identidade": the user's own comparison code, for others to check before they share
// with this user. It has no result: "Fechar", Escape, a press outside and closeAll dismiss it.
class IdentityDialogModel : public kd::DialogModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("opened by the vault workspace")
  Q_PROPERTY(QString fingerprint READ fingerprint CONSTANT)

 public:
  // `fingerprint`: the comparison code of the user's own published identity.
  explicit IdentityDialogModel(QString fingerprint, QObject* parent = nullptr);

  const QString& fingerprint() const { return m_fingerprint; }

 private:
  QString m_fingerprint;
};

}  // namespace kd
