/*
 * Decides whether the notice is shown and whether a timed dismissal runs. Any change of the text
 * or the error flag shows a non-empty notice again and reschedules. scheduleDismissal arms an
 * eight-second clock call only for a shown information notice while no assistive navigation is
 * active.
 */
#include "notice_layer_model.h"

#include "platform_accessibility.h"

namespace kd {

// Delegates to the other constructor with the system clock.
NoticeLayerModel::NoticeLayerModel(QObject* parent) : NoticeLayerModel(Clock::system(), parent) {}

// Starts from the platform's current navigation state; later changes arrive through
// setAccessibleNavigation.
NoticeLayerModel::NoticeLayerModel(Clock& clock, QObject* parent)
    : QObject(parent),
      m_clock(clock),
      m_accessibleNavigation(PlatformAccessibility::instance().navigationActive()) {}

void NoticeLayerModel::setText(const QString& text) {
  if (text == m_text) return;
  m_text = text;
  inputsReplaced();
}

void NoticeLayerModel::setError(bool error) {
  if (error == m_error) return;
  m_error = error;
  inputsReplaced();
}

void NoticeLayerModel::setAccessibleNavigation(bool active) {
  if (active == m_accessibleNavigation) return;
  m_accessibleNavigation = active;
  emit accessibleNavigationChanged();
  scheduleDismissal();
}

void NoticeLayerModel::inputsReplaced() {
  emit inputsChanged();
  // Empty text hides the notice, and new non-empty text shows again a notice the person closed.
  setShown(!m_text.isEmpty());
  scheduleDismissal();
}

void NoticeLayerModel::scheduleDismissal() {
  // Dropping the previous handle first cancels a pending dismissal, so at most one is pending.
  m_dismissal.reset();
  if (m_shown && !m_error && !m_accessibleNavigation)
    m_dismissal = m_clock.schedule(kInformationDismissMs, [this] { dismiss(); });
}

void NoticeLayerModel::dismiss() {
  // Released here too, so a closed notice keeps no timer.
  m_dismissal.reset();
  setShown(false);
}

void NoticeLayerModel::setShown(bool shown) {
  if (shown == m_shown) return;
  m_shown = shown;
  emit shownChanged();
}

}  // namespace kd
