// The sharing client on a keldora-server of its own (real TLS, real SQLite):
// - BM_Refresh: one refresh of an owner's 20 collections holding 5,000 items in all (identity
//   publication, list, 20 details, every grant opened and every item decrypted);
// - BM_RevokeOneMember: removing one member of a collection of 2,000 items and 20 members (trust
//   checks, 19 new grants, 2,000 items re-encrypted, the rekey call). The member is added back
//   between runs, untimed.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cstdio>

#include "await_task.h"
#include "sharing_fixture.h"

using namespace kd;
using namespace kd::test;

namespace {

constexpr int kCollections = 20;
constexpr int kItemsInAll = 5000;
constexpr int kRevokeItems = 2000;
constexpr int kRevokeMembers = 20;  // the owner included

struct Scenario {
  TestServer server;
  std::unique_ptr<SharingMember> reader;  // owns the 20 collections
  std::unique_ptr<SharingMember> owner;   // owns the collection with 20 members
  std::vector<std::unique_ptr<SharingMember>> members;
  QString big;
  std::size_t nextRemoved = 0;
};

Scenario* g_scenario = nullptr;

Json entry(int index) {
  return {{"kind", "login"},
          {"title", "Acesso " + std::to_string(index)},
          {"username", "pessoa" + std::to_string(index) + "@example.com"},
          {"password", "senha-de-teste-" + std::to_string(index)},
          {"uris", Json::array({{{"uri", "https://site" + std::to_string(index) + ".example.com"}}})},
          {"notes", std::string(600, 'n')}};
}

// A new collection of `items` entries owned by `person`; its id.
QString fillCollection(SharingMember& person, const QString& title, int items) {
  const QString id = awaitTask(person.client->create(title, std::nullopt));
  person.refresh();
  for (int i = 0; i < items; ++i) awaitTask(person.client->save(entry(i), std::nullopt, id, false));
  return id;
}

bool prepare(Scenario& scenario) {
  if (!scenario.server.start()) return false;
  scenario.reader = newMember(scenario.server, QStringLiteral("leitor@example.com"));
  scenario.owner = newMember(scenario.server, QStringLiteral("dona@example.com"));
  if (!scenario.reader || !scenario.owner) return false;
  scenario.reader->refresh();
  for (int c = 0; c < kCollections; ++c)
    fillCollection(*scenario.reader, QStringLiteral("Pasta %1").arg(c), kItemsInAll / kCollections);
  scenario.owner->refresh();
  scenario.big = fillCollection(*scenario.owner, QStringLiteral("Equipe"), kRevokeItems);
  for (int m = 1; m < kRevokeMembers; ++m) {
    scenario.members.push_back(newMember(scenario.server, QStringLiteral("membro%1@example.com").arg(m)));
    if (!scenario.members.back()) return false;
    addToCollection(*scenario.owner, scenario.big, *scenario.members.back(), "edit");
  }
  scenario.owner->refresh();
  return true;
}

void BM_Refresh(benchmark::State& state) {
  SharingMember& reader = *g_scenario->reader;
  for (auto _ : state) reader.refresh();
  state.counters["collections"] = static_cast<double>(reader.client->collections().size());
  state.counters["items"] = static_cast<double>(reader.client->items().size());
}
BENCHMARK(BM_Refresh)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RevokeOneMember(benchmark::State& state) {
  SharingMember& owner = *g_scenario->owner;
  for (auto _ : state) {
    state.PauseTiming();
    SharingMember& removed = *g_scenario->members[g_scenario->nextRemoved++ % g_scenario->members.size()];
    const Json collection = owner.collection(g_scenario->big);
    const Json member = owner.member(g_scenario->big, removed.id());
    state.ResumeTiming();
    awaitTask(owner.client->revoke(collection, member));
    state.PauseTiming();
    addToCollection(owner, g_scenario->big, removed, "edit");
    owner.refresh();
    state.ResumeTiming();
  }
  const Json collection = owner.collection(g_scenario->big);
  state.counters["members"] = static_cast<double>(collection["members"].size());
  state.counters["items"] = static_cast<double>(collection["items"].size());
}
BENCHMARK(BM_RevokeOneMember)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  Scenario scenario;
  std::fprintf(stderr, "filling %d collections of %d items and one of %d items with %d members…\n",
               kCollections, kItemsInAll / kCollections, kRevokeItems, kRevokeMembers);
  if (!prepare(scenario)) {
    std::fprintf(stderr, "setup failed: %s\n", qPrintable(scenario.server.errorString()));
    return 1;
  }
  g_scenario = &scenario;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
