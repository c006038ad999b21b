/*
 * Counts mouse and touch presses as activity only while no modal is open. It always returns the
 * base filter's answer, so presses still reach their controls.
 */
#include "root_press_filter.h"

#include <QEvent>

#include "vault_screen_state.h"

namespace kd {

RootPressFilter::RootPressFilter(VaultScreenState& state, QObject* parent)
    : QObject(parent), m_state(state) {}

bool RootPressFilter::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if ((type == QEvent::MouseButtonPress || type == QEvent::TouchBegin) && !m_state.modalOpen())
    m_state.touch();
  return QObject::eventFilter(watched, event);
}

}  // namespace kd
