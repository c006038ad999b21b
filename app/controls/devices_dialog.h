#pragma once

#include <QtQml/qqmlregistration.h>
#include <QVariantList>

#include "dialog_model.h"

namespace kd {

// "Autorizar aparelho": the requests of devices waiting for this one's approval, each with its
// comparison code. "Autorizar" asks the flow that opened it to approve that request (the flow
// closes the dialog once approved); "Fechar" closes it without a result.
class DevicesDialogModel : public kd::DialogModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("opened by the devices flow")
  // Entries {"title": the device's name, "subtitle": "Conta e cofre · " + the comparison code}.
  Q_PROPERTY(QVariantList requests READ requests CONSTANT)

 public:
  struct Request {
    QString deviceName;
    QString code;
  };
  explicit DevicesDialogModel(const QList<Request>& requests, QObject* parent = nullptr);

  const QVariantList& requests() const { return m_requests; }

  Q_INVOKABLE void authorize(int index);

 signals:
  void authorizeRequested(int index);

 private:
  QVariantList m_requests;
};

}  // namespace kd
