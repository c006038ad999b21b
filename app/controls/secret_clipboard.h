#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

namespace kd {

// Writes text to the system clipboard. A secret is marked so that clipboard managers and the
// system's clipboard history leave it out.
class SecretClipboard : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  // The MIME entry clipboard managers on Linux read to recognise a password.
  static constexpr char kPasswordManagerHint[] = "x-kde-passwordManagerHint";

  // Returns whether the clipboard now holds `text`.
  Q_INVOKABLE bool copy(const QString& text, bool secret) const;
};

}  // namespace kd
