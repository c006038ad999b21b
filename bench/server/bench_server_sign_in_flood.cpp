// A plain GET while eight clients sign in without pause, on a keldora-server of its own (real TLS):
// the GET's mean, median and 99th percentile, and the sign-ins the flood got through meanwhile. Every
// sign-in costs an Argon2id check (64 MiB). KD_TEST_SERVER_BINARY runs
// another build of the service, for a figure before and after a change.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <numeric>
#include <thread>
#include <vector>

#include "service_caller.h"

using namespace kd;
using namespace kd::test;

namespace {

constexpr int kFloodClients = 8;
constexpr int kProbes = 100;

// Signs in from eight clients at once, round after round, until told to stop; counts the replies
// and notes any that is not the refusal a wrong password gets.
void flood(const TestServer& server, const std::atomic<bool>& stop, std::atomic<int>& signIns,
           std::atomic<bool>& failures) {
  std::vector<std::unique_ptr<ServiceCaller>> callers;
  for (int i = 0; i < kFloodClients; ++i) callers.push_back(std::make_unique<ServiceCaller>(server));
  // An unknown e-mail: no account's slow-down stops the flood, and each costs a full check.
  const Json body{
      {"email", "ninguem@example.com"}, {"password", "errada-1234"}, {"otp", ""}, {"device_name", "Carga"}};
  while (!stop) {
    std::vector<SentCall> calls;
    for (const auto& caller : callers)
      calls.push_back({caller.get(), "POST", QStringLiteral("/auth/login"), body});
    for (const ServiceReply& reply : ServiceCaller::callTogether(calls)) {
      if (reply.status != 401) failures.store(true);
      ++signIns;
    }
  }
}

double percentile(std::vector<double> samples, double fraction) {
  std::sort(samples.begin(), samples.end());
  return samples[static_cast<std::size_t>(fraction * static_cast<double>(samples.size() - 1))];
}

void BM_GetDuringSignInFlood(benchmark::State& state) {
  TestServer server;
  if (!server.start()) {
    state.SkipWithError(qPrintable(server.errorString()));
    return;
  }
  ServiceCaller prober(server);
  std::vector<double> latencies;
  std::atomic<int> signIns = 0;
  for (auto _ : state) {
    std::atomic<bool> stop = false;
    signIns = 0;
    std::atomic<bool> failures = false;
    std::thread flooding(flood, std::cref(server), std::cref(stop), std::ref(signIns), std::ref(failures));
    // The flood gets going before the first probe.
    while (signIns == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    latencies.clear();
    for (int i = 0; i < kProbes; ++i) {
      QElapsedTimer timer;
      timer.start();
      if (prober.get(QStringLiteral("/nowhere")).status != 404) state.SkipWithError("GET not answered");
      latencies.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    stop = true;
    flooding.join();
    if (failures) state.SkipWithError("a sign-in of the flood was not refused as wrong");
  }
  state.counters["get_mean_ms"] =
      std::accumulate(latencies.begin(), latencies.end(), 0.0) / static_cast<double>(latencies.size());
  state.counters["get_p50_ms"] = percentile(latencies, 0.5);
  state.counters["get_p99_ms"] = percentile(latencies, 0.99);
  state.counters["sign_ins"] = signIns.load();
}
BENCHMARK(BM_GetDuringSignInFlood)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
