/*
 * Stores the four texts the dialog shows and tracks the compared box, which allows confirming when
 * a fingerprint is set.
 */
#include "confirm_dialog.h"

#include <utility>

namespace kd {

ConfirmDialogModel::ConfirmDialogModel(QString title, QString text, QString cancelLabel, QString confirmLabel,
                                       QObject* parent)
    : DialogModel(QUrl(QStringLiteral("qrc:/Keldora/ConfirmDialog.qml")), true, parent),
      m_title(std::move(title)),
      m_text(std::move(text)),
      m_cancelLabel(std::move(cancelLabel)),
      m_confirmLabel(std::move(confirmLabel)) {}

void ConfirmDialogModel::setCompared(bool compared) {
  // Emits only on a change; canConfirm uses the same signal, so QML reads both again.
  if (compared == m_compared) return;
  m_compared = compared;
  emit comparedChanged();
}

}  // namespace kd
