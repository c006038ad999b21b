#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

namespace kd {

class VaultCrypto;

// The session controller: the single owner of session state and of the flows that change it.
class VaultScreenState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("created by the application object")
  Q_PROPERTY(QString message READ message NOTIFY changed)
  Q_PROPERTY(bool messageIsError READ messageIsError NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)

 public:
  explicit VaultScreenState(VaultCrypto& crypto, QObject* parent = nullptr);
  ~VaultScreenState() override;

  void start();
  void dispose();

  const QString& message() const { return m_message; }
  bool messageIsError() const { return m_messageIsError; }
  bool busy() const { return m_busy; }

 signals:
  void changed();

 private:
  VaultCrypto& m_crypto;
  QString m_message;
  bool m_messageIsError = false;
  bool m_busy = false;
  bool m_shown = false;
};

}  // namespace kd
