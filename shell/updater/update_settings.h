#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace kd {

// The update library's own per-user values (QSettings, organisation "Norvane", application
// "Keldora") in one group: "automatic" (whether checks run by themselves; off until set) and
// "lastCheck" (when a check last read the feed, as an ISO 8601 UTC time).
class UpdateSettings {
 public:
  explicit UpdateSettings(QString group = QStringLiteral("Updates")) : m_group(std::move(group)) {}

  void setGroup(const QString& group) { m_group = group; }

  bool automatic() const;
  void setAutomatic(bool automatic);

  // Milliseconds since the Unix epoch; none when no check has read the feed yet or the value is
  // not a time.
  std::optional<qint64> lastCheckMs() const;
  void setLastCheckMs(qint64 ms);

 private:
  QString m_group;
};

}  // namespace kd
