#pragma once

#include <QStringList>
#include <memory>

class QQuickView;

namespace kd {

class Keldora;

// The application module's entry: initialises libsodium, creates the one VaultCrypto and starts
// the application object `Keldora` in `view`. Throws std::runtime_error when libsodium cannot be
// initialised or the root screen cannot be created; nothing is started then.
std::unique_ptr<Keldora> startApplication(QQuickView& view, const QStringList& arguments);

}  // namespace kd
