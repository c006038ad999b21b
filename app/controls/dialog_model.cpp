/*
 * Holds a dialog's QML source and whether it can be dismissed, and makes the first finish or
 * dismiss the only one that emits finished.
 */
#include "dialog_model.h"

#include <utility>

namespace kd {

DialogModel::DialogModel(QUrl source, bool dismissible, QObject* parent)
    : QObject(parent), m_source(std::move(source)), m_dismissible(dismissible) {}

void DialogModel::finish(const QVariant& result) {
  // A second end, such as a dismiss after a choice, is dropped, so waiters resume only once.
  if (m_finished) return;
  m_finished = true;
  emit finished(result);
}

void DialogModel::dismiss() {
  finish(QVariant());
}

}  // namespace kd
