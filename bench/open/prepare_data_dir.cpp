/*
 * Prepares a data directory by driving the app's own screen state against an in-process test
 * service, rather than writing its files by hand. A fresh account gets a random login password,
 * signs in through VaultScreenState, then receives a random vault password, the generated items
 * and a sync, so the app itself writes its files into the directory. Each asynchronous step goes
 * through state.run and test::awaitTask, which blocks until it ends, and is then judged by the
 * state it leaves (vaultOpen, keyring version, message, item count). Any failed step returns
 * through fail(), so an early error stops the remaining steps.
 */
#include "prepare_data_dir.h"

#include <QDir>
#include <QRandomGenerator>
#include <QSaveFile>
#include <cstdio>

#include "await_task.h"
#include "core/json_fields.h"
#include "crypto/password_key.h"
#include "crypto/vault_crypto.h"
#include "offline_session.h"
#include "realistic_vault.h"
#include "session/vault_screen_state.h"
#include "stored_items.h"
#include "test_server.h"

namespace kd::bench {
namespace {

// Returns 1 so that callers can report and leave in one `return fail(...)`.
int fail(const QString& reason) {
  std::fprintf(stderr, "prepare: %s\n", qPrintable(reason));
  return 1;
}

// The alphabet leaves out l, I, O, 0 and 1, leaving 57 characters drawn uniformly from the system
// generator; 24 of them give about 24 × 5.83 ≈ 140 bits.
QString randomText(int length) {
  static const QString alphabet = QStringLiteral("abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789");
  QString text;
  for (int i = 0; i < length; ++i)
    text += alphabet.at(static_cast<qsizetype>(QRandomGenerator::system()->bounded(alphabet.size())));
  return text;
}

// Written whole or not at all, readable by the owner only.
bool writePrivateFile(const QString& path, const QByteArray& content) {
  // QSaveFile replaces the file at `path` only on commit, so a failure before that leaves no
  // partial file; permissions are set before any content is written.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) return false;
  file.write(content);
  // A failed write is not checked here because QSaveFile remembers it and commit() then returns
  // false.
  return file.commit();
}

// The items as another program takes them: only the keys it reads, in a fixed order.
QByteArray decryptedItems(const Json& items) {
  Json result = Json::array();
  for (const Json& item : items)
    result.push_back({{"id", item["id"]},
                      {"revision", item["revision"]},
                      {"deleted", item["deleted"]},
                      {"data", item["data"]}});
  return QByteArray::fromStdString(dumpJson(result));
}

}  // namespace

int prepareDataDirectory(const QString& directory, int items) {
  const QDir dir(directory);
  // A non-empty directory is refused so the app's files never mix with older ones; a missing one
  // is created with its parents.
  if (dir.exists() && !dir.isEmpty()) return fail(directory + QStringLiteral(" is not empty"));
  if (!QDir().mkpath(directory)) return fail(QStringLiteral("cannot create ") + directory);

  test::TestServer server;
  if (!server.start()) return fail(server.errorString());
  const QString email = QStringLiteral("bench@example.com");
  const QString accountPassword = randomText(24);
  if (server.addAccount(email, accountPassword).isEmpty()) return fail(server.errorString());

  // This machine's app against the service, keeping its files in `directory`.
  SessionEnvironment environment = test::offlineSessionEnvironment(directory);
  // Points the app at the test service and makes it accept that service's CA certificate.
  environment.api = ApiClientSettings{server.baseUrl(), server.caCertificatePath()};
  VaultCrypto crypto;
  VaultScreenState state(crypto, std::move(environment));
  state.start();

  state.setEmailField(email);
  state.setLoginPasswordField(accountPassword);
  test::awaitTask(state.run([&] { return state.signIn().login(); }));
  if (!state.vaultOpen()) return fail(QStringLiteral("no vault after signing in: ") + state.message());

  const QString vaultPassword = randomText(24);
  const QString changed =
      test::awaitTask(state.vaultPasswordChange().saveNewPassword(secretUtf8(vaultPassword)));
  // Success is judged by the keyring reaching version 1; the returned text only fills the failure
  // message.
  if (record::integerField(*state.keyring(), "version") != 1)
    return fail(QStringLiteral("the vault password was not set: ") + changed);

  storeItems(state, realisticVaultItems(items));
  test::awaitTask(state.run([&] { return state.vaultSync().sync(); }));
  // The sync reports problems through the state's message, so any non-empty message counts as
  // failure.
  if (!state.message().isEmpty()) return fail(QStringLiteral("sync: ") + state.message());
  if (state.items().size() != static_cast<std::size_t>(items))
    return fail(QStringLiteral("the sync gave %1 items").arg(state.items().size()));

  // Short-circuits: password.txt is written only after items.json has been.
  if (!writePrivateFile(dir.filePath(QStringLiteral("items.json")), decryptedItems(state.items())) ||
      !writePrivateFile(dir.filePath(QStringLiteral("password.txt")), vaultPassword.toUtf8() + '\n'))
    return fail(QStringLiteral("cannot write the items and the password into ") + directory);
  std::printf("%d items in %s\n", items, qPrintable(directory));
  return 0;
}

}  // namespace kd::bench
