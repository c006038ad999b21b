/*
 * Makes new random identifiers as UUID text without braces.
 */
#include "core/ids.h"

#include <QUuid>

namespace kd {

std::string newUuid() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

}  // namespace kd
