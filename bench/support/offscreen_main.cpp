// The main of the benchmarks that drive the application's session: a GUI application on the
// offscreen platform, then the registered benchmarks.
#include <benchmark/benchmark.h>
#include <QGuiApplication>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
