#pragma once

#include <QtQml/qqmlregistration.h>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include "dialog_model.h"

namespace kd {

// The stack of dialogs and pushed screens above the root screen. A flow awaits `show` and gets
// the result when the dialog closes; `closeAll` (used by lock) ends every open one without a
// result. The QML layer draws `dialogs` in order, the last one on top.
class DialogHost : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("owned by the session controller")
  Q_PROPERTY(QList<QObject*> dialogs READ dialogs NOTIFY dialogsChanged)
  Q_PROPERTY(bool modalOpen READ modalOpen NOTIFY dialogsChanged)

 public:
  using QObject::QObject;

  // Shows `model` (which the caller keeps alive until this completes) and completes with its
  // result: an invalid QVariant when it was dismissed or closed by closeAll.
  [[nodiscard]] QCoro::Task<QVariant> show(DialogModel* model);
  void closeAll();

  QList<QObject*> dialogs() const;
  bool modalOpen() const { return !m_open.isEmpty(); }

 signals:
  void dialogsChanged();

 private:
  void remove(DialogModel* model);

  QList<QPointer<DialogModel>> m_open;
};

}  // namespace kd
