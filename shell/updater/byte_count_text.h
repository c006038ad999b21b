#pragma once

#include <QString>
#include <QtGlobal>

namespace kd {

// A size as the update window writes it, in Brazilian Portuguese with binary units: "12,3 MB".
QString byteCountText(qint64 bytes);

}  // namespace kd
