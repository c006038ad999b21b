// Opening a realistic vault of 10,000 items with this device's saved access: online (keys, the
// whole change log, decrypting every item, rewriting the offline cache) and from the offline copy,
// against a reference service on loopback. Reports time, the resident memory the open vault holds
// above the locked state (once the lock's deferred deletions ran and freed memory was handed back
// to the system), the process's resident memory while locked, and its peak.
#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QPointer>

#include "realistic_vault.h"
#include "resident_memory.h"
#include "session_device.h"
#include "stored_items.h"

using namespace kd;
using namespace kd::test;

namespace {

constexpr int kItems = bench::kRealisticVaultItems;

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

    bench::storeItems(state, bench::realisticVaultItems(kItems));
    device->run([&] { return state.vaultSync().sync(); });
    if (state.items().size() != kItems) qFatal("sync gave %zu items", state.items().size());
  }
};

Vault& vault() {
  static Vault instance;
  return instance;
}

// Runs the deletions that were deferred to the event loop (the workspace a lock closes is deleted
// that way; processEvents() alone leaves them for a loop that is not running here), then hands
// freed memory back to the system and measures.
long residentAfterDeletionsKiB() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
  return bench::residentKiB();
}

void openVault(benchmark::State& run, bool offline) {
  Vault& v = vault();
  VaultScreenState& state = v.device->state();
  if (offline) v.server.stop();
  long lockedKiB = 0;
  long heldKiB = 0;
  for (auto _ : run) {
    run.PauseTiming();
    const QPointer<VaultWorkspace> workspace = state.workspace();
    state.lock();
    lockedKiB = residentAfterDeletionsKiB();
    if (workspace) run.SkipWithError("the workspace outlived the lock");
    run.ResumeTiming();
    const QString notice = v.device->run([&] { return state.deviceEntry().deviceUnlock(); });
    run.PauseTiming();
    if (!state.vaultOpen() || state.items().size() != kItems || state.offline() != offline)
      run.SkipWithError(qPrintable(QStringLiteral("not opened: ") + notice));
    heldKiB = residentAfterDeletionsKiB() - lockedKiB;
    run.ResumeTiming();
  }
  if (offline) v.server.start();
  run.counters["open_vault_MiB"] = double(heldKiB) / 1024.0;
  run.counters["locked_MiB"] = double(lockedKiB) / 1024.0;
  run.counters["peak_MiB"] = double(bench::peakKiB()) / 1024.0;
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
