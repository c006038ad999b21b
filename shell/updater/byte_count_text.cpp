/*
 * Formats through one static Brazilian Portuguese locale, with one decimal and traditional binary
 * units.
 */
#include "updater/byte_count_text.h"

#include <QLocale>

namespace kd {

QString byteCountText(qint64 bytes) {
  static const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
  return brazil.formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

}  // namespace kd
