#pragma once

#include <QStringList>
#include <memory>

class QQuickView;

namespace kd {

class Keldora;

// The application module's entry: initialises libsodium, creates the one VaultCrypto and starts
// the application object `Keldora` in `view`. Throws std::runtime_error when libsodium cannot be
// initialised, a cryptography self-check gives a wrong answer (failedSelfChecks) or the root screen
// cannot be created; nothing is started then.
std::unique_ptr<Keldora> startApplication(QQuickView& view, const QStringList& arguments);

// Shows, in `view`, that the app cannot start and why (`reason`, as thrown by startApplication):
// the person sees it in the window, not only on a console.
void showStartFailure(QQuickView& view, const QString& reason);

}  // namespace kd
