#pragma once

#include <QtQml/qqmlregistration.h>
#include <QAccessible>
#include <QObject>

class QJSEngine;
class QQmlEngine;

namespace kd {

// What the platform says about assistive technology and motion: whether a screen reader or
// another assistive navigation mode is active, and whether animations are wanted. One instance
// per process, shared by C++ and QML.
class PlatformAccessibility : public QObject, private QAccessible::ActivationObserver {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(bool navigationActive READ navigationActive NOTIFY navigationActiveChanged)
  Q_PROPERTY(bool animationsEnabled READ animationsEnabled NOTIFY animationsEnabledChanged)

 public:
  static PlatformAccessibility& instance();
  static PlatformAccessibility* create(QQmlEngine*, QJSEngine*);

  bool navigationActive() const { return m_navigationActive; }
  bool animationsEnabled() const { return m_animationsEnabled; }
  // Updated from the platform's settings; callable when they change.
  void setNavigationActive(bool active);
  void setAnimationsEnabled(bool enabled);

  // Has assistive technology read `item` out at once, as it does for an alert.
  Q_INVOKABLE void announce(QObject* item) const;

 signals:
  void navigationActiveChanged();
  void animationsEnabledChanged();

 private:
  PlatformAccessibility();
  void accessibilityActiveChanged(bool active) override;

  bool m_navigationActive;
  bool m_animationsEnabled;
};

}  // namespace kd
