/*
 * Writes and reads the four-number version text.
 */
#include "updater/update_version.h"

#include <QRegularExpression>

namespace kd {

QString UpdateVersion::text() const {
  return QStringLiteral("%1.%2.%3+%4").arg(parts[0]).arg(parts[1]).arg(parts[2]).arg(parts[3]);
}

std::optional<UpdateVersion> UpdateVersion::parse(QStringView text) {
  // At most nine digits keeps each number below 10^9, within quint32, so toUInt cannot overflow.
  static const QRegularExpression form(QRegularExpression::anchoredPattern(QStringLiteral(
      "(0|[1-9][0-9]{0,8})\\.(0|[1-9][0-9]{0,8})\\.(0|[1-9][0-9]{0,8})\\+(0|[1-9][0-9]{0,8})")));
  const QRegularExpressionMatch match = form.match(text);
  if (!match.hasMatch()) return std::nullopt;
  UpdateVersion version;
  for (int index = 0; index < 4; ++index)
    version.parts.at(static_cast<std::size_t>(index)) = match.capturedView(index + 1).toUInt();
  return version;
}

}  // namespace kd
