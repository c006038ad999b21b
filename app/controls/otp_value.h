#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <memory>

#include "core/clock.h"

namespace kd {

// What the one-time code display shows for a key text: the current code and its caption, or
// the failure text. While running it refreshes at every turn of the wall clock's second.
class OtpValueModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString keyText READ keyText WRITE setKeyText NOTIFY keyTextChanged)
  Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
  Q_PROPERTY(bool failed READ failed NOTIFY displayChanged)
  Q_PROPERTY(QString code READ code NOTIFY displayChanged)
  Q_PROPERTY(QString caption READ caption NOTIFY displayChanged)
  Q_PROPERTY(QString failureText READ failureText CONSTANT)

 public:
  explicit OtpValueModel(QObject* parent = nullptr);
  explicit OtpValueModel(Clock& clock, QObject* parent = nullptr);
  ~OtpValueModel() override;

  const QString& keyText() const { return m_keyText; }
  void setKeyText(const QString& keyText);
  bool running() const { return m_next != nullptr; }
  void setRunning(bool running);
  // Moves the model onto another clock, e.g. a test's.
  void setClock(Clock& clock);

  bool failed() const { return m_failed; }
  const QString& code() const { return m_code; }
  QString caption() const;
  static QString failureText();

 signals:
  void keyTextChanged();
  void runningChanged();
  void displayChanged();

 private:
  void refresh();
  void scheduleRefresh();

  Clock* m_clock;
  QString m_keyText;
  std::unique_ptr<ScheduledCall> m_next;
  bool m_failed = true;
  QString m_code;
  int m_remaining = 0;
};

}  // namespace kd
