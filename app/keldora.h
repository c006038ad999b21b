#pragma once

#include <QObject>
#include <QStringList>
#include <QTranslator>
#include <memory>
#include <stdexcept>

#include "core/method_channel.h"
#include "crypto/vault_crypto.h"

class QQuickView;

namespace kd {

class RootPressFilter;

// The root screen could not be created: the program has nothing to show.
class ScreenCreationFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class VaultScreenState;

// The application object: title, the only locale (pt-BR, with the toolkit's own texts), the dark
// theme and the font, and the home screen `VaultScreen` with its session controller.
class Keldora : public QObject {
  Q_OBJECT
 public:
  Keldora(QQuickView& view, std::unique_ptr<VaultCrypto> crypto, QStringList arguments);
  ~Keldora() override;

  VaultScreenState& screenState() { return *m_state; }
  // The channels between the shell program and the module.
  MethodMessenger& messenger() { return m_messenger; }
  const QStringList& arguments() const { return m_arguments; }

 private:
  QQuickView& m_view;
  std::unique_ptr<VaultCrypto> m_crypto;
  QStringList m_arguments;
  MethodMessenger m_messenger;
  QTranslator m_qtTranslator;
  std::unique_ptr<VaultScreenState> m_state;
  // Destroyed before the state it reports to; a destroyed filter leaves the window by itself.
  std::unique_ptr<RootPressFilter> m_pressFilter;
};

}  // namespace kd
