#pragma once

#include <QtQml/qqmlregistration.h>
#include <QVariantList>

#include "dialog_model.h"

namespace kd {

// "Atalhos de teclado": the application's keys, grouped by where they work.
class KeyboardShortcutsDialogModel : public kd::DialogModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("created by the account menu")
  // Groups {"title", "keys": [{"keys", "action"}]} in reading order.
  Q_PROPERTY(QVariantList groups READ groups CONSTANT)

 public:
  explicit KeyboardShortcutsDialogModel(QObject* parent = nullptr);

  static QVariantList groups();
};

}  // namespace kd
