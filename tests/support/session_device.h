#pragma once

#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "crypto/vault_crypto.h"
#include "session/vault_screen_state.h"
#include "storage/memory_store.h"
#include "test_server.h"

namespace kd::test {

// One installation of the app against a test server: its own application-support directory and
// in-memory secure stores (kept across controllers, as the platform store would be), and a
// session controller whose screen is shown.
class SessionDevice {
 public:
  // `clock` runs the controller's timers (the system clock unless a test steers time).
  explicit SessionDevice(const TestServer& server, Clock& clock = Clock::system());
  ~SessionDevice();

  VaultScreenState& state() { return *m_state; }
  MemoryStore& localStore() { return *m_local; }
  QString dataDirectory() const { return m_directory.path(); }
  // The channels to the module; a test speaks the shell program's end.
  MethodMessenger& messenger() { return m_messenger; }

  // The website pages the session asked the system to open, and whether the system can.
  const QList<QUrl>& openedPages() const { return m_openedPages; }
  void setBrowserAvailable(bool available) { m_browserAvailable = available; }

  // A new controller on the same device, as after a restart of the app.
  void restart();

  // Runs an operation through the action wrapper and returns the notice it left.
  QString run(std::function<QCoro::Task<void>()> action);

  // The dialog of type Model on top of the dialog stack, once it is there (null after a while).
  template <typename Model>
  Model* waitForDialog();

 private:
  QTemporaryDir m_directory;
  ApiClientSettings m_api;
  std::shared_ptr<MemoryStore> m_local = std::make_shared<MemoryStore>();
  std::shared_ptr<MemoryStore> m_protected = std::make_shared<MemoryStore>();
  VaultCrypto m_crypto;
  Clock& m_clock;
  MethodMessenger m_messenger;
  std::unique_ptr<VaultScreenState> m_state;
  QList<QUrl> m_openedPages;
  bool m_browserAvailable = true;
};

// Signs in with the e-mail and account password through the action wrapper; no notice may remain.
void signIn(SessionDevice& device, const QString& email, const QString& password);
// A new account on `server` signed in on `device`, whose first sign-in creates the vault; false
// when a step failed or the vault is not open.
bool signUpAndIn(TestServer& server, SessionDevice& device, const QString& email, const QString& password);
// The recovery text, read the way the person reads it: from the recovery backup dialog.
QString recoveryTextOf(SessionDevice& device);
// A new account on `server` whose vault was created on `owner` and holds one item ("Banco");
// `email` on success, empty when a step failed.
QString accountWithVault(TestServer& server, SessionDevice& owner, const QString& email,
                         const QString& password);
// The saved-access record of a device with direct entry; null when nothing is saved.
Json savedRecordOf(SessionDevice& device);

template <typename Model>
Model* SessionDevice::waitForDialog() {
  Model* found = nullptr;
  for (int waited = 0; waited < 10000 && !found; waited += 10) {
    const QList<QObject*> open = m_state->dialogs()->dialogs();
    if (!open.isEmpty()) found = qobject_cast<Model*>(open.last());
    if (!found) QTest::qWait(10);
  }
  return found;
}

}  // namespace kd::test
