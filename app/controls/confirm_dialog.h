#pragma once

#include <QtQml/qqmlregistration.h>
#include <QString>
#include <utility>

#include "dialog_model.h"

namespace kd {

// A question with two answers. Its result is true for the confirming button, false for the
// cancelling one, and none when it is dismissed (Escape, a press outside, or closeAll).
// With a fingerprint (an identity's comparison code), the person first ticks that they compared
// it: until then the confirming answer is refused.
class ConfirmDialogModel : public kd::DialogModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("created by the flow that asks")
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString text READ text CONSTANT)
  Q_PROPERTY(QString cancelLabel READ cancelLabel CONSTANT)
  Q_PROPERTY(QString confirmLabel READ confirmLabel CONSTANT)
  // Empty for none.
  Q_PROPERTY(QString fingerprint READ fingerprint CONSTANT)
  // The "compared" box; it matters only with a fingerprint.
  Q_PROPERTY(bool compared READ compared WRITE setCompared NOTIFY comparedChanged)
  Q_PROPERTY(bool canConfirm READ canConfirm NOTIFY comparedChanged)

 public:
  ConfirmDialogModel(QString title, QString text, QString cancelLabel, QString confirmLabel,
                     QObject* parent = nullptr);

  const QString& title() const { return m_title; }
  const QString& text() const { return m_text; }
  const QString& cancelLabel() const { return m_cancelLabel; }
  const QString& confirmLabel() const { return m_confirmLabel; }
  const QString& fingerprint() const { return m_fingerprint; }
  bool compared() const { return m_compared; }
  bool canConfirm() const { return m_fingerprint.isEmpty() || m_compared; }

  // Shows `fingerprint` to be compared before confirming. Set before the dialog is shown.
  void setFingerprint(QString fingerprint) { m_fingerprint = std::move(fingerprint); }
  void setCompared(bool compared);

  Q_INVOKABLE void confirm() {
    if (canConfirm()) finish(true);
  }
  Q_INVOKABLE void cancel() { finish(false); }

  // True only for a confirming answer; a cancel or a dismissal is not one.
  static bool confirmed(const QVariant& result) { return result.isValid() && result.toBool(); }

 signals:
  void comparedChanged();

 private:
  QString m_title;
  QString m_text;
  QString m_cancelLabel;
  QString m_confirmLabel;
  QString m_fingerprint;
  bool m_compared = false;
};

}  // namespace kd
