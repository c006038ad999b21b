// A vault of 10,000 items of 1 KiB on a keldora-server of its own (real TLS, real SQLite):
// the time to page through the whole change log, and the time of one item PUT.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <cstdio>

#include "service_caller.h"

using namespace kd;
using namespace kd::test;

namespace {

// Each is POSTed once in setup, so the change log holds at least this many entries.
constexpr int kItems = 10000;
constexpr int kItemBytes = 1024;

// Shared by setup and both benchmarks: the server, a signed-in caller, the key id every item
// names, and the item the PUT benchmark rewrites with its current revision.
struct Vault {
  TestServer server;
  std::unique_ptr<ServiceCaller> caller;
  QString keyId = newUuid();
  QString editedId;
  // The first PUT's If-Match; each accepted PUT adds one, so 200 iterations send 1 through 200.
  qint64 editedRevision = 1;
};

// Set by main only after fill succeeds; the benchmarks dereference it unchecked.
Vault* g_vault = nullptr;

Json itemBody(const QString& keyId) {
  return {{"key_id", toUtf8(keyId)}, {"envelope", testEnvelope(kItemBytes)}, {"deleted", false}};
}

// Each step needs the one before: server, account, sign-in, vault initialization with keyId, then
// the items; it returns false at the first refusal.
bool fill(Vault& vault) {
  if (!vault.server.start()) return false;
  const QString email = QStringLiteral("bench@example.com");
  const QString password = QStringLiteral("senha-de-entrada-1");
  if (vault.server.addAccount(email, password).isEmpty()) return false;
  vault.caller = std::make_unique<ServiceCaller>(vault.server);
  if (vault.caller->signIn(email, password).status != 200) return false;
  if (vault.caller->post(QStringLiteral("/vault/initialize"), testKeyring(2, vault.keyId)).status != 200)
    return false;
  for (int i = 0; i < kItems; ++i) {
    Json body = itemBody(vault.keyId);
    const QString id = newUuid();
    body["id"] = toUtf8(id);
    if (vault.caller->post(QStringLiteral("/vault/items"), body).status != 200) return false;
    // Item 5,000, mid-fill, is the one the PUT benchmark edits.
    if (i == kItems / 2) vault.editedId = id;
  }
  return true;
}

// Each reply's cursor feeds the next request, from 0 until has_more is false; changes resets per
// iteration, so the counter shows the last walk.
void BM_PageWholeChangeLog(benchmark::State& state) {
  std::int64_t changes = 0;
  for (auto _ : state) {
    qint64 cursor = 0;
    bool hasMore = true;
    changes = 0;
    while (hasMore) {
      const ServiceReply page = g_vault->caller->get(QStringLiteral("/sync/changes?cursor=%1").arg(cursor));
      if (page.status != 200) {
        state.SkipWithError("page refused");
        return;
      }
      changes += static_cast<std::int64_t>(page.body["changes"].size());
      cursor = page.body["cursor"].get<qint64>();
      hasMore = page.body["has_more"].get<bool>();
    }
  }
  state.counters["changes"] = static_cast<double>(changes);
}
BENCHMARK(BM_PageWholeChangeLog)->Unit(benchmark::kMillisecond)->Iterations(10);

// One body throughout; a new Idempotency-Key per call, so no two PUTs share one.
void BM_PutOneItem(benchmark::State& state) {
  const Json body = itemBody(g_vault->keyId);
  for (auto _ : state) {
    const ServiceReply reply =
        g_vault->caller->put(QStringLiteral("/vault/items/") + g_vault->editedId, body,
                             {{"If-Match", QByteArray::number(g_vault->editedRevision)},
                              {"Idempotency-Key", newUuid().toLatin1()}});
    if (reply.status != 200) {
      state.SkipWithError("PUT refused");
      return;
    }
    ++g_vault->editedRevision;
  }
}
BENCHMARK(BM_PutOneItem)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  // Outlives the benchmarks on main's stack, which keeps g_vault valid.
  Vault vault;
  std::fprintf(stderr, "filling a vault of %d items of %d bytes…\n", kItems, kItemBytes);
  if (!fill(vault)) {
    std::fprintf(stderr, "setup failed: %s\n", qPrintable(vault.server.errorString()));
    return 1;
  }
  g_vault = &vault;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
