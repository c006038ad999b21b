#pragma once

#include <QtQml/qqmlregistration.h>
#include <QString>

#include "dialog_model.h"

namespace kd {

// A question with two answers. Its result is true for the confirming button, false for the
// cancelling one, and none when it is dismissed (Escape, a press outside, or closeAll).
class ConfirmDialogModel : public kd::DialogModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("created by the flow that asks")
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString text READ text CONSTANT)
  Q_PROPERTY(QString cancelLabel READ cancelLabel CONSTANT)
  Q_PROPERTY(QString confirmLabel READ confirmLabel CONSTANT)

 public:
  ConfirmDialogModel(QString title, QString text, QString cancelLabel, QString confirmLabel,
                     QObject* parent = nullptr);

  const QString& title() const { return m_title; }
  const QString& text() const { return m_text; }
  const QString& cancelLabel() const { return m_cancelLabel; }
  const QString& confirmLabel() const { return m_confirmLabel; }

  Q_INVOKABLE void confirm() { finish(true); }
  Q_INVOKABLE void cancel() { finish(false); }

  // True only for a confirming answer; a cancel or a dismissal is not one.
  static bool confirmed(const QVariant& result) { return result.isValid() && result.toBool(); }

 private:
  QString m_title;
  QString m_text;
  QString m_cancelLabel;
  QString m_confirmLabel;
};

}  // namespace kd
