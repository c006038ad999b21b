/*
 * Keeps a single process-wide record of whether assistive technology is active and whether the
 * platform wants animations, and lets QML announce items. Both values are read once in the
 * constructor. After that, the navigation flag follows Qt's accessibility activation callback,
 * while the animation flag changes only through its setter. The QML singleton factory hands out
 * that same instance.
 */
#include "platform_accessibility.h"

#include <QQmlEngine>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace kd {
namespace {

// On Windows this reads the client-area animation setting; if the query fails, or on other
// platforms, animations count as enabled.
bool platformAnimationsEnabled() {
#ifdef Q_OS_WIN
  BOOL enabled = TRUE;
  if (SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &enabled, 0)) return enabled != FALSE;
#endif
  return true;
}

}  // namespace

PlatformAccessibility::PlatformAccessibility()
    : m_navigationActive(QAccessible::isActive()), m_animationsEnabled(platformAnimationsEnabled()) {
  QAccessible::installActivationObserver(this);
}

// Lives until the process ends, so the activation observer never dangles.
PlatformAccessibility& PlatformAccessibility::instance() {
  static PlatformAccessibility* const shared = new PlatformAccessibility;
  return *shared;
}

PlatformAccessibility* PlatformAccessibility::create(QQmlEngine*, QJSEngine*) {
  PlatformAccessibility* shared = &instance();
  // CppOwnership keeps the QML engine from deleting the shared instance it was given.
  QQmlEngine::setObjectOwnership(shared, QQmlEngine::CppOwnership);
  return shared;
}

void PlatformAccessibility::setNavigationActive(bool active) {
  if (active == m_navigationActive) return;
  m_navigationActive = active;
  emit navigationActiveChanged();
}

void PlatformAccessibility::setAnimationsEnabled(bool enabled) {
  if (enabled == m_animationsEnabled) return;
  m_animationsEnabled = enabled;
  emit animationsEnabledChanged();
}

// Qt's activation callback goes through the setter, so the signal fires only on a real change.
void PlatformAccessibility::accessibilityActiveChanged(bool active) {
  setNavigationActive(active);
}

void PlatformAccessibility::announce(QObject* item) const {
  // Nothing is sent when no assistive technology is active. ObjectShow first reports the item as
  // shown, then Alert asks for it to be read out.
  if (!item || !QAccessible::isActive()) return;
  QAccessibleEvent shown(item, QAccessible::ObjectShow);
  QAccessible::updateAccessibility(&shown);
  QAccessibleEvent alert(item, QAccessible::Alert);
  QAccessible::updateAccessibility(&alert);
}

}  // namespace kd
