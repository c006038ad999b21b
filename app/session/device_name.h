#pragma once

#include <QString>

namespace kd {

// The device name sent to the service: the product name, " em " and the operating system's
// name in lower case ("Keldora em linux", "Keldora em windows").
QString deviceName();

}  // namespace kd
