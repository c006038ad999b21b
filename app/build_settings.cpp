/*
 * Builds the one BuildSettings value from macros fixed at compile time, once, on the first call.
 */
#include "build_settings.h"

namespace kd {

const BuildSettings& buildSettings() {
  // A function-local static is built once, on the first call, and every caller gets the same
  // object. The install command splits on single spaces and drops empty pieces, so "a  b" gives
  // two entries.
  static const BuildSettings settings{
      QStringLiteral(KD_API_BASE_URL),
      QStringLiteral(KD_WEBSITE_BASE_URL),
      QStringLiteral(KD_APPCAST_URL),
      QStringLiteral(KD_UPDATE_PUBLIC_KEY),
      QStringLiteral(KD_VERSION),
      QStringLiteral(KD_DEV_CA_FILE),
      QStringLiteral(KD_UPDATE_INSTALL_COMMAND).split(QLatin1Char(' '), Qt::SkipEmptyParts),
  };
  return settings;
}

}  // namespace kd
