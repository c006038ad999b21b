#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <array>
#include <compare>
#include <optional>

namespace kd {

// A version of the app as the build and the update feed write it: "MAJOR.MINOR.PATCH+BUILD", four
// decimal numbers of one to nine digits, without sign or white space. A number with a leading zero
// ("01") is refused, so that every version has exactly one text. Versions compare by (major,
// minor, patch, build), numerically.
struct UpdateVersion {
  // major, minor, patch, build
  std::array<quint32, 4> parts{};

  auto operator<=>(const UpdateVersion&) const = default;
  QString text() const;

  static std::optional<UpdateVersion> parse(QStringView text);
};

}  // namespace kd
