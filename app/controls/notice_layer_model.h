#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <memory>

#include "core/clock.h"

namespace kd {

// When the notice over the main screen is shown and when it goes away. The owner feeds it the
// notice text and error flag; an information notice is dismissed after eight seconds unless the
// platform reports accessible navigation, an error notice stays until it is closed, and a notice
// the person closed stays closed until the text or the flag changes.
class NoticeLayerModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY inputsChanged)
  Q_PROPERTY(bool error READ error WRITE setError NOTIFY inputsChanged)
  Q_PROPERTY(bool accessibleNavigation READ accessibleNavigation WRITE setAccessibleNavigation NOTIFY
                 accessibleNavigationChanged)
  Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)

 public:
  static constexpr qint64 kInformationDismissMs = 8000;

  explicit NoticeLayerModel(QObject* parent = nullptr);
  explicit NoticeLayerModel(Clock& clock, QObject* parent = nullptr);

  const QString& text() const { return m_text; }
  bool error() const { return m_error; }
  bool accessibleNavigation() const { return m_accessibleNavigation; }
  bool shown() const { return m_shown; }

  void setText(const QString& text);
  void setError(bool error);
  // Whether a screen reader or another assistive navigation mode is active; a change reruns the
  // dismiss schedule.
  void setAccessibleNavigation(bool active);

  // The close button or the timer: hides the notice; the owner's text stays as it is.
  Q_INVOKABLE void dismiss();
  // Cancels a pending dismissal and starts a new one when the notice calls for it; run again
  // whenever the screen's environment changes.
  Q_INVOKABLE void scheduleDismissal();

 signals:
  void inputsChanged();
  void accessibleNavigationChanged();
  void shownChanged();

 private:
  void inputsReplaced();
  void setShown(bool shown);

  Clock& m_clock;
  QString m_text;
  bool m_error = false;
  bool m_accessibleNavigation;
  bool m_shown = false;
  std::unique_ptr<ScheduledCall> m_dismissal;
};

}  // namespace kd
