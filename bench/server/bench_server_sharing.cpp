// One shared collection of 2,000 items (256-byte plaintexts) and 50 members on a keldora-server
// of its own (real TLS, real SQLite): the time of its detail, and of a rekey that removes one
// member and renews every grant and item (the member is invited back between rekeys, untimed).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <cstdio>

#include "service_caller.h"
#include "sharing_people.h"

using namespace kd;
using namespace kd::test;

namespace {

// 2,000 items of 256-byte plaintexts, shared among 50 members.
constexpr int kItems = 2000;
constexpr int kItemBytes = 256;
constexpr int kMembers = 50;  // the owner included

// Holds the service and its people for the whole run; nextRemoved chooses who is removed next and
// never reaches 0, the owner.
struct Shared {
  TestServer server;
  std::vector<std::unique_ptr<SharingPerson>> people;  // the owner first
  QString id = newUuid();
  std::size_t nextRemoved = 1;
};

// Set by main only after fill succeeds, so the benchmarks can reach the shared collection, which
// they cannot take as an argument.
Shared* g_shared = nullptr;

QString collectionPath(const QString& rest = {}) {
  return QStringLiteral("/sharing/collections/") + g_shared->id + rest;
}

// The owner creates the collection with all items in one request, then invites every other person
// with "edit"; any refused step returns false.
bool fill(Shared& shared) {
  if (!shared.server.start()) return false;
  for (int i = 0; i < kMembers; ++i) {
    shared.people.push_back(addSharingPerson(shared.server, QStringLiteral("membro%1@example.com").arg(i)));
    if (!shared.people.back()) return false;
  }
  Json body = newCollection(shared.id, QStringLiteral("vault"));
  for (int i = 0; i < kItems; ++i)
    body["items"].push_back({{"id", toUtf8(newUuid())}, {"envelope", testEnvelope(kItemBytes)}});
  SharingPerson& owner = *shared.people.front();
  if (owner.caller->post(QStringLiteral("/sharing/collections"), body).status != 200) return false;
  for (std::size_t i = 1; i < shared.people.size(); ++i)
    if (addMember(owner, shared.id, *shared.people[i], QStringLiteral("edit")).isEmpty()) return false;
  return true;
}

void BM_CollectionDetail(benchmark::State& state) {
  std::size_t items = 0;
  for (auto _ : state) {
    // Timed as the owner's view; the item count from the last iteration becomes a counter.
    const ServiceReply detail = g_shared->people.front()->caller->get(collectionPath());
    if (detail.status != 200) {
      state.SkipWithError("detail refused");
      return;
    }
    items = detail.body["items"].size();
  }
  state.counters["items"] = static_cast<double>(items);
}
BENCHMARK(BM_CollectionDetail)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_RekeyRemovingOneMember(benchmark::State& state) {
  SharingPerson& owner = *g_shared->people.front();
  for (auto _ : state) {
    state.PauseTiming();
    SharingPerson& removed = *g_shared->people[g_shared->nextRemoved];
    // Cycles through members 1 to 49: with 50 people, n % 49 + 1 takes 1 to 2 and 49 back to 1.
    g_shared->nextRemoved = g_shared->nextRemoved % (g_shared->people.size() - 1) + 1;
    Json grants = Json::object();
    // A grant for each remaining member, the owner included.
    for (const auto& member : g_shared->people)
      if (member.get() != &removed) grants[toUtf8(member->id)] = testGrant();
    // Fetched untimed in every iteration, so the rekey body carries the collection's current
    // revision and items.
    const Json detail = owner.caller->get(collectionPath()).body;
    const Json body = {{"remove_user_id", toUtf8(removed.id)},
                       {"revision", detail["revision"]},
                       {"metadata", testEnvelope()},
                       {"grants", grants},
                       {"items", rekeyedItems(detail, kItemBytes)}};
    state.ResumeTiming();
    // Only this request is timed.
    const ServiceReply rekeyed = owner.caller->post(collectionPath(QStringLiteral("/rekey")), body);
    state.PauseTiming();
    if (rekeyed.status != 200) {
      state.SkipWithError("rekey refused");
      return;
    }
    // Inviting the member back keeps 50 members for the next rekey; it stays outside the timing.
    if (addMember(owner, g_shared->id, removed, QStringLiteral("edit")).isEmpty()) {
      state.SkipWithError("member not added back");
      return;
    }
    state.ResumeTiming();
  }
  state.counters["members"] = kMembers;
  state.counters["items"] = kItems;
}
// Ten iterations remove members 1 to 10 once each on the first run.
BENCHMARK(BM_RekeyRemovingOneMember)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  // Lives on main's stack, so it outlasts every benchmark that reaches it through g_shared.
  Shared shared;
  std::fprintf(stderr, "sharing a collection of %d items with %d members…\n", kItems, kMembers);
  if (!fill(shared)) {
    // fill() reports no reason of its own, so the service's error string is the only detail shown.
    std::fprintf(stderr, "setup failed: %s\n", qPrintable(shared.server.errorString()));
    return 1;
  }
  g_shared = &shared;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
