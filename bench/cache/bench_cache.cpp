// Writing, reading and validating a 10,000-item offline cache (about 10 MB), next to a bare parse
// and a bare dump of the same text with the JSON library. Each case also reports the peak memory
// it adds ("peak_MiB"): measured before any case runs, in a forked child per case, so memory that
// an earlier run freed (and the allocator keeps) cannot hide it.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cache_documents.h"
#include "storage/vault_cache.h"

namespace {

using kd::Json;

// 10,000 items whose envelopes hold 700 bytes each: about 10 MB of text.
constexpr std::size_t kItems = 10000;
constexpr std::size_t kCiphertextBytes = 700;

struct Fixture {
  QTemporaryDir directory;
  kd::VaultCache cache{directory.path()};
  Json document = kd::test::cacheDocument(kItems, kCiphertextBytes);
  std::string text = kd::dumpJson(document);

  Fixture() { cache.write(document); }
};

Fixture& fixture() {
  static Fixture instance;
  return instance;
}

long maxRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Runs the operation once in a child process and returns how far it raised the child's peak
// resident memory above what the child started with, in MiB.
double peakMiB(const std::function<void()>& operation) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    const long before = maxRssKiB();
    operation();
    const long added = maxRssKiB() - before;
    [[maybe_unused]] const auto written = write(pipeEnds[1], &added, sizeof added);
    _exit(0);
  }
  close(pipeEnds[1]);
  long added = -1;
  [[maybe_unused]] const auto got = read(pipeEnds[0], &added, sizeof added);
  close(pipeEnds[0]);
  waitpid(child, nullptr, 0);
  return added / 1024.0;
}

struct Case {
  const char* name;
  std::function<void()> operation;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> all{
      {"parseOnly", [] { benchmark::DoNotOptimize(kd::parseJson(fixture().text)); }},
      {"dumpOnly", [] { benchmark::DoNotOptimize(kd::dumpJson(fixture().document)); }},
      {"validate", [] { benchmark::DoNotOptimize(&kd::VaultCache::validate(fixture().document)); }},
      {"read", [] { benchmark::DoNotOptimize(fixture().cache.read()); }},
      {"write", [] { fixture().cache.write(fixture().document); }},
  };
  return all;
}

std::map<std::string, double>& peaks() {
  static std::map<std::string, double> measured;
  return measured;
}

void run(benchmark::State& state, const Case& measuredCase) {
  for (auto _ : state) measuredCase.operation();
  state.counters["peak_MiB"] = peaks()[measuredCase.name];
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fixture().text.size()));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::printf("cache text: %zu bytes, %zu items\n", fixture().text.size(), kItems);
  for (const Case& measuredCase : cases()) {
    peaks()[measuredCase.name] = peakMiB(measuredCase.operation);
    benchmark::RegisterBenchmark(measuredCase.name, run, measuredCase)->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
