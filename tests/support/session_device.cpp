/*
 * Each device keeps one temporary directory and two shared in-memory stores for its whole life;
 * restart disposes the current VaultScreenState and builds one whose store factory wraps those
 * same stores, so saved data survives. run drives one action to its end and returns its notice;
 * the free helpers chain these into sign-in, recovery and vault setup.
 */
#include "session_device.h"

#include <QTest>

#include "await_task.h"
#include "controls/recovery_backup_dialog.h"

namespace kd::test {
namespace {

// Hands the controller a store that outlives it, as the platform's store outlives the app.
class SharedStore : public SecureStore {
 public:
  // Every call forwards to the shared store; holding a shared_ptr keeps it alive after the
  // controller drops this wrapper.
  explicit SharedStore(std::shared_ptr<MemoryStore> store) : m_store(std::move(store)) {}
  [[nodiscard]] QCoro::Task<std::optional<SecretBytes>> read(QString key) override {
    return m_store->read(std::move(key));
  }
  [[nodiscard]] QCoro::Task<void> write(QString key, SecretBytes value) override {
    return m_store->write(std::move(key), std::move(value));
  }
  [[nodiscard]] QCoro::Task<void> remove(QString key) override { return m_store->remove(std::move(key)); }
  [[nodiscard]] QCoro::Task<bool> contains(QString key) override { return m_store->contains(std::move(key)); }

 private:
  std::shared_ptr<MemoryStore> m_store;
};

}  // namespace

SessionDevice::SessionDevice(const TestServer& server, Clock& clock)
    : m_api{server.baseUrl(), server.caCertificatePath(), std::chrono::milliseconds(25000)}, m_clock(clock) {
  restart();
}

SessionDevice::~SessionDevice() {
  // The state is disposed explicitly before the unique_ptr destroys it, as restart does for the
  // controller it replaces.
  m_state->dispose();
}

void SessionDevice::restart() {
  if (m_state) m_state->dispose();
  SessionEnvironment environment{m_api,
                                 m_directory.path(),
                                 [local = m_local, protectedStore = m_protected] {
                                   return DeviceAccess::Stores{std::make_unique<SharedStore>(local),
                                                               std::make_unique<SharedStore>(protectedStore),
                                                               noProtectedStore};
                                 },
                                 QStringLiteral("https://keldora.test"),
                                 [this](const QUrl& page) {
                                   m_openedPages.append(page);
                                   return m_browserAvailable;
                                 },
                                 &m_messenger};
  m_state = std::make_unique<VaultScreenState>(m_crypto, std::move(environment), m_clock);
  m_state->start();
}

QString SessionDevice::run(std::function<QCoro::Task<void>()> action) {
  // awaitTask waits up to its default limit and rethrows what the action threw, so the notice is
  // read only after a normal end.
  awaitTask(m_state->run(std::move(action)));
  return m_state->message();
}

void signIn(SessionDevice& device, const QString& email, const QString& password) {
  device.state().setEmailField(email);
  device.state().setLoginPasswordField(password);
  // QCOMPARE returns from this function on a mismatch and marks the test failed; callers get no
  // other signal.
  QCOMPARE(device.run([&] { return device.state().signIn().login(); }), QString());
}

bool signUpAndIn(TestServer& server, SessionDevice& device, const QString& email, const QString& password) {
  if (server.addAccount(email, password).isEmpty()) return false;
  device.state().setEmailField(email);
  device.state().setLoginPasswordField(password);
  // Success needs both an empty notice and an open vault.
  return device.run([&device] { return device.state().signIn().login(); }).isEmpty() &&
         device.state().vaultOpen();
}

QString recoveryTextOf(SessionDevice& device) {
  // The task is held, not awaited, so the dialog can be read and answered first; it is awaited
  // only after finish(true).
  auto showing = device.state().signIn().showRecovery();
  auto* dialog = device.waitForDialog<RecoveryBackupDialogModel>();
  if (!dialog) return {};
  const QString text = dialog->recoveryText();
  dialog->finish(true);
  awaitTask(std::move(showing));
  return text;
}

QString accountWithVault(TestServer& server, SessionDevice& owner, const QString& email,
                         const QString& password) {
  if (server.addAccount(email, password).isEmpty()) return {};
  signIn(owner, email, password);
  const Json data{{"kind", "login"}, {"title", "Banco"}, {"password", "s3nh@"}};
  // A non-empty notice means the save failed, reported as an empty e-mail.
  if (!owner.run([&] { return owner.state().vaultSync().saveItem(data, std::nullopt); }).isEmpty()) return {};
  return email;
}

Json savedRecordOf(SessionDevice& device) {
  // With no record under this key, the result is a null Json.
  const std::optional<std::string> text = device.localStore().text(QStringLiteral("direct_account"));
  return text ? parseJson(*text) : Json();
}

}  // namespace kd::test
