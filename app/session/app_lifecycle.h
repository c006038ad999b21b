#pragma once

#include <QObject>

class QWindow;

namespace kd {

// The application's lifecycle as the session sees it.
enum class Lifecycle { Resumed, Inactive, Hidden, Paused };

// Reports lifecycle changes. `follow` derives them from the application state and the window:
// a minimised or hidden window is "hidden", a suspended application "paused".
class AppLifecycle : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  Lifecycle state() const { return m_state; }
  bool inBackground() const { return m_state == Lifecycle::Hidden || m_state == Lifecycle::Paused; }
  void setState(Lifecycle state);
  void follow(QWindow& window);

 signals:
  void stateChanged(kd::Lifecycle state);

 private:
  void update(QWindow& window);

  Lifecycle m_state = Lifecycle::Resumed;
};

}  // namespace kd
