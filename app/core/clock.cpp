#include "core/clock.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <limits>

namespace kd {
namespace {

// The timer is deleted later, so a callback may cancel its own call (e.g. a timer that locks and
// thereby drops its handle) while the timer is still delivering.
class TimerCall : public ScheduledCall {
 public:
  TimerCall(qint64 delayMs, std::function<void()> callback) : m_timer(new QTimer) {
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_timer, &QTimer::timeout, [callback = std::move(callback)] { callback(); });
    m_timer->start(static_cast<int>(std::clamp<qint64>(delayMs, 0, std::numeric_limits<int>::max())));
  }
  ~TimerCall() override {
    m_timer->stop();
    m_timer->deleteLater();
  }

 private:
  QTimer* m_timer;
};

class SystemClock : public Clock {
 public:
  SystemClock() { m_elapsed.start(); }
  qint64 nowMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
  qint64 monotonicMs() const override { return m_elapsed.elapsed(); }
  std::unique_ptr<ScheduledCall> schedule(qint64 delayMs, std::function<void()> callback) override {
    return std::make_unique<TimerCall>(delayMs, std::move(callback));
  }

 private:
  QElapsedTimer m_elapsed;
};

}  // namespace

Clock& Clock::system() {
  static SystemClock clock;
  return clock;
}

}  // namespace kd
