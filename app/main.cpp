/*
 * Initialises libsodium and builds the application object around a newly created VaultCrypto,
 * whose ownership passes to it.
 */
#include "main.h"

#include <sodium.h>

#include <stdexcept>

#include "keldora.h"

namespace kd {

std::unique_ptr<Keldora> startApplication(QQuickView& view, const QStringList& arguments) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
  auto crypto = std::make_unique<VaultCrypto>();
  return std::make_unique<Keldora>(view, std::move(crypto), arguments);
}

}  // namespace kd
