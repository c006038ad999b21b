/*
 * Stores the update values in one QSettings group. Each call opens its own QSettings for the user
 * scope and group, so nothing is held between calls.
 */
#include "updater/update_settings.h"

#include <QDateTime>
#include <QSettings>

namespace kd {
namespace {

const QString kAutomatic = QStringLiteral("automatic");
const QString kLastCheck = QStringLiteral("lastCheck");

// The settings of the group, opened for one read or write.
class GroupSettings {
 public:
  explicit GroupSettings(const QString& group)
      : m_settings(QSettings::UserScope, QStringLiteral("Norvane"), QStringLiteral("Keldora")) {
    m_settings.beginGroup(group);
  }
  QSettings* operator->() { return &m_settings; }

 private:
  QSettings m_settings;
};

}  // namespace

bool UpdateSettings::automatic() const {
  // A value that was never written reads as false.
  return GroupSettings(m_group)->value(kAutomatic, false).toBool();
}

void UpdateSettings::setAutomatic(bool automatic) {
  GroupSettings(m_group)->setValue(kAutomatic, automatic);
}

std::optional<qint64> UpdateSettings::lastCheckMs() const {
  const QString text = GroupSettings(m_group)->value(kLastCheck).toString();
  // Text that is not an ISO time with milliseconds gives an invalid time and therefore no value.
  const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!time.isValid()) return std::nullopt;
  return time.toMSecsSinceEpoch();
}

void UpdateSettings::setLastCheckMs(qint64 ms) {
  // The time is stored as UTC text with milliseconds, so it reads back as the same number. For
  // example, 0 is stored as "1970-01-01T00:00:00.000Z".
  GroupSettings(m_group)->setValue(kLastCheck,
                                   QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs));
}

}  // namespace kd
