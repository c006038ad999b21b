/*
 * Turns Qt's application state and one window's visibility into the session's four-value
 * lifecycle. `follow` connects both Qt signals to `update` and evaluates once at once, and
 * `setState` emits `stateChanged` only when the value really changes.
 */
#include "app_lifecycle.h"

#include <QGuiApplication>
#include <QWindow>

namespace kd {

void AppLifecycle::setState(Lifecycle state) {
  if (state == m_state) return;
  m_state = state;
  emit stateChanged(state);
}

void AppLifecycle::follow(QWindow& window) {
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this, &window] { update(window); });
  connect(&window, &QWindow::visibilityChanged, this, [this, &window] { update(window); });
  update(window);
}

void AppLifecycle::update(QWindow& window) {
  const QWindow::Visibility visibility = window.visibility();
  // Window visibility is checked first: a minimised or hidden window reads Hidden even while the
  // application itself is active.
  if (visibility == QWindow::Minimized || visibility == QWindow::Hidden) {
    setState(Lifecycle::Hidden);
    return;
  }
  switch (QGuiApplication::applicationState()) {
    case Qt::ApplicationSuspended:
      setState(Lifecycle::Paused);
      break;
    case Qt::ApplicationHidden:
      setState(Lifecycle::Hidden);
      break;
    case Qt::ApplicationInactive:
      setState(Lifecycle::Inactive);
      break;
    case Qt::ApplicationActive:
      setState(Lifecycle::Resumed);
      break;
  }
}

}  // namespace kd
