// Opening a vault of 10,000 items with this device's saved access: online (keys, the whole
// change log, decrypting every item, rewriting the offline cache) and from the offline copy,
// against a reference service on loopback. Reports time, the resident memory the open vault holds
// above the locked state (freed memory handed back to the system before each measure), and the
// process's peak.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <QFile>
#include <QGuiApplication>
#include <QUuid>

#include "await_task.h"
#include "session_device.h"

using namespace kd;
using namespace kd::test;

namespace {

constexpr int kItems = 10000;

long residentKiB(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(field)) return line.mid(qstrlen(field)).trimmed().split(' ').first().toLong();
  return -1;
}

struct Vault {
  TestServer server;
  std::unique_ptr<SessionDevice> device;

  Vault() {
    if (!server.start()) qFatal("service: %s", qPrintable(server.errorString()));
    server.addAccount(QStringLiteral("bench@example.com"), QStringLiteral("senha de entrada longa"));
    device = std::make_unique<SessionDevice>(server);
    VaultScreenState& state = device->state();
    state.setEmailField(QStringLiteral("bench@example.com"));
    state.setLoginPasswordField(QStringLiteral("senha de entrada longa"));
    device->run([&] { return state.signIn().login(); });
    if (!state.vaultOpen()) qFatal("vault not open: %s", qPrintable(state.message()));

    // 10,000 items of about 1 KiB, written straight to the service (one sync at the end).
    const std::string userId = toUtf8(*state.userId());
    const std::string keyId = (*state.keyring())["key_id"].get<std::string>();
    const std::string notes(900, 'x');
    for (int i = 0; i < kItems; ++i) {
      const std::string id = toUtf8(QUuid::createUuid().toString(QUuid::WithoutBraces));
      const Json data{{"kind", "login"}, {"title", "Item " + std::to_string(i)}, {"notes", notes}};
      Json body{{"id", id},
                {"key_id", keyId},
                {"envelope", state.crypto().encrypt(dumpJson(data), *state.rootKey(),
                                                    state.crypto().itemAAD(userId, id, keyId, 1))},
                {"deleted", false}};
      ApiCall call = postCall(std::move(body));
      awaitTask(state.context().api("/vault/items", std::move(call)));
    }
    device->run([&] { return state.vaultSync().sync(); });
    if (state.items().size() != kItems) qFatal("sync gave %zu items", state.items().size());
  }
};

Vault& vault() {
  static Vault instance;
  return instance;
}

void openVault(benchmark::State& run, bool offline) {
  Vault& v = vault();
  VaultScreenState& state = v.device->state();
  if (offline) v.server.stop();
  long heldKiB = 0;
  for (auto _ : run) {
    run.PauseTiming();
    state.lock();
    QCoreApplication::processEvents();
    malloc_trim(0);
    const long lockedKiB = residentKiB("VmRSS:");
    run.ResumeTiming();
    const QString notice = v.device->run([&] { return state.deviceEntry().deviceUnlock(); });
    run.PauseTiming();
    if (!state.vaultOpen() || state.items().size() != kItems || state.offline() != offline)
      run.SkipWithError(qPrintable(QStringLiteral("not opened: ") + notice));
    malloc_trim(0);
    heldKiB = residentKiB("VmRSS:") - lockedKiB;
    run.ResumeTiming();
  }
  if (offline) v.server.start();
  run.counters["open_vault_MiB"] = double(heldKiB) / 1024.0;
  run.counters["peak_MiB"] = double(residentKiB("VmHWM:")) / 1024.0;
}

void BM_DeviceUnlockOnline(benchmark::State& run) {
  openVault(run, false);
}
void BM_DeviceUnlockOffline(benchmark::State& run) {
  openVault(run, true);
}

}  // namespace

BENCHMARK(BM_DeviceUnlockOnline)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DeviceUnlockOffline)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
