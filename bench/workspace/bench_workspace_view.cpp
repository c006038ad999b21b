// The vault workspace over a realistic 10,000-item vault as the person meets it: a keystroke in the
// search field through the view model (filtering, ordering, building the rows and resetting the rows
// model), the same keystroke until the window has drawn the new list, and the vault opening until
// its list is first drawn. A keystroke has one frame (16 ms) to stay smooth.
//
// Runs offscreen unless QT_QPA_PLATFORM says otherwise (e.g. xcb under Xvfb for real GL). The
// product font is registered by the application object, which is not started here: text is drawn
// in the system's fallback font.

#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QTimer>
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "realistic_vault.h"
#include "workspace/vault_workspace.h"

void qml_register_types_Keldora();

namespace {

using Clock = std::chrono::steady_clock;

// The search field after each keystroke of "acme (p", starting from an empty field.
constexpr std::array<const char*, 5> kTyped{"a", "ac", "acm", "acme", "acme (p"};

QString typedBefore(std::size_t keystroke) {
  return keystroke == 0 ? QString() : QString::fromUtf8(kTyped[keystroke - 1]);
}

double millisecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

void addAverage(benchmark::State& state, const char* name, double total) {
  state.counters[name] = benchmark::Counter(total, benchmark::Counter::kAvgIterations);
}

// The workspace as the session starts it once the vault is open: read-only, no service.
std::unique_ptr<kd::VaultWorkspace> openWorkspace() {
  kd::WorkspaceInputs inputs;
  inputs.items = &kd::bench::realisticVault();
  inputs.offline = true;
  auto workspace = std::make_unique<kd::VaultWorkspace>(std::move(inputs));
  workspace->start();
  return workspace;
}

// Runs `change`, then the event loop until a frame whose scene was synchronised from the start of
// `change` on, with `drawn` holding then, is swapped. The swap time, or none after five
// seconds. The check runs while the scene is synchronised, when the GUI thread waits for the renderer.
std::optional<Clock::time_point> runUntilDrawn(
    QQuickWindow& window, const std::function<void()>& change,
    const std::function<bool()>& drawn = [] { return true; }) {
  QEventLoop loop;
  std::atomic<bool> ready = false;
  std::optional<Clock::time_point> swapped;
  const QMetaObject::Connection synced = QObject::connect(
      &window, &QQuickWindow::afterSynchronizing, &loop,
      [&] {
        if (!ready && drawn()) ready = true;
      },
      Qt::DirectConnection);
  const QMetaObject::Connection shown = QObject::connect(
      &window, &QQuickWindow::frameSwapped, &loop,
      [&] {
        if (!ready || swapped) return;
        swapped = Clock::now();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
      },
      Qt::DirectConnection);
  QTimer::singleShot(std::chrono::seconds(5), &loop, &QEventLoop::quit);
  // A frame synchronised before the connections were made is ignored; a window being shown may
  // draw its first frame within the change.
  change();
  window.update();
  loop.exec();
  QObject::disconnect(synced);
  QObject::disconnect(shown);
  return swapped;
}

// One keystroke through the view model: the list is filtered and ordered, its rows built and the
// rows model reset. Timing pauses while the field goes back to the text before the keystroke.
void BM_KeystrokeModel(benchmark::State& state, std::size_t keystroke) {
  const auto workspace = openWorkspace();
  const QString before = typedBefore(keystroke);
  const QString typed = QString::fromUtf8(kTyped[keystroke]);
  for (auto _ : state) {
    state.PauseTiming();
    workspace->setSearchText(before);
    state.ResumeTiming();
    workspace->setSearchText(typed);
  }
  state.counters["listed"] = workspace->count();
}

// The workspace screen in a shown window.
struct ShownWorkspace {
  ShownWorkspace(std::unique_ptr<kd::VaultWorkspace> opened, QQmlEngine* engine = nullptr)
      : workspace(std::move(opened)), view(engine, nullptr) {
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(1100, 700);
  }

  // Shows the window and lets the search field's opening settle.
  bool showSettled() {
    view.show();
    if (!runUntilDrawn(view, [] {})) return false;
    QEventLoop loop;
    QTimer::singleShot(std::chrono::milliseconds(500), &loop, &QEventLoop::quit);
    loop.exec();
    return true;
  }

  // Loads the screen; false when it does not load.
  bool load() {
    view.setInitialProperties({{QStringLiteral("workspace"), QVariant::fromValue(workspace.get())}});
    view.setSource(QUrl(QStringLiteral("qrc:/Keldora/VaultWorkspace.qml")));
    list =
        view.rootObject() ? view.rootObject()->findChild<QQuickItem*>(QStringLiteral("entryList")) : nullptr;
    return view.status() == QQuickView::Ready && list;
  }

  // The list shows the workspace's rows: its count is theirs and its first rows exist.
  bool rowsDrawn() const {
    const auto* content = list->property("contentItem").value<QQuickItem*>();
    return list->property("count").toInt() == workspace->count() && content &&
           !content->childItems().isEmpty();
  }

  std::unique_ptr<kd::VaultWorkspace> workspace;
  QQuickView view;
  QQuickItem* list = nullptr;
};

// One keystroke until the window has swapped the frame that shows its list. Timing pauses while
// the field goes back to the text before the keystroke and that list is drawn. CPU time counts
// every thread, the renderer's too.
void BM_KeystrokeFrame(benchmark::State& state, std::size_t keystroke) {
  ShownWorkspace shown(openWorkspace());
  if (!shown.load()) return state.SkipWithError("VaultWorkspace.qml did not load");
  shown.workspace->toggleSearch();
  if (!shown.showSettled()) return state.SkipWithError("the window drew no frame");
  const QString before = typedBefore(keystroke);
  const QString typed = QString::fromUtf8(kTyped[keystroke]);
  double modelTotal = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const auto settled = runUntilDrawn(shown.view, [&] { shown.workspace->setSearchText(before); });
    state.ResumeTiming();
    if (!settled) return state.SkipWithError("no frame after the previous keystroke");
    Clock::time_point began;
    Clock::time_point modelled;
    const auto swapped = runUntilDrawn(
        shown.view,
        [&] {
          began = Clock::now();
          shown.workspace->setSearchText(typed);
          modelled = Clock::now();
        },
        [&] { return shown.rowsDrawn(); });
    if (!swapped) return state.SkipWithError("no frame with the new list");
    state.SetIterationTime(millisecondsBetween(began, *swapped) / 1000);
    modelTotal += millisecondsBetween(began, modelled);
  }
  state.counters["listed"] = shown.workspace->count();
  addAverage(state, "model_ms", modelTotal);
}

// From the decrypted items to the window's first frame with the list's rows: the workspace is
// built and started, the screen loaded and shown. With `reuseWindow`, the screen is loaded into a
// window that is already shown and whose engine has loaded it before (the vault opened again);
// otherwise each opening gets a new window and engine. Timing pauses while everything is torn
// down.
void BM_OpenToFirstList(benchmark::State& state, bool reuseWindow) {
  QQmlEngine engine;
  std::unique_ptr<ShownWorkspace> window;
  if (reuseWindow) {
    window = std::make_unique<ShownWorkspace>(openWorkspace(), &engine);
    if (!window->load()) return state.SkipWithError("VaultWorkspace.qml did not load");
    if (!window->showSettled()) return state.SkipWithError("the window drew no frame");
    window->view.setSource(QUrl());
    window->workspace.reset();
  }
  double startTotal = 0;
  double loadTotal = 0;
  double frameTotal = 0;
  for (auto _ : state) {
    const Clock::time_point began = Clock::now();
    auto workspace = openWorkspace();
    const Clock::time_point started = Clock::now();
    std::unique_ptr<ShownWorkspace> fresh;
    ShownWorkspace* shown = window.get();
    if (shown) {
      shown->workspace = std::move(workspace);
    } else {
      fresh = std::make_unique<ShownWorkspace>(std::move(workspace));
      shown = fresh.get();
    }
    Clock::time_point loaded;
    const auto swapped = runUntilDrawn(
        shown->view,
        [&] {
          const bool ready = shown->load();
          loaded = Clock::now();
          if (ready) shown->view.show();
        },
        [&] { return shown->rowsDrawn(); });
    if (!swapped) return state.SkipWithError("no frame with the list");
    state.SetIterationTime(millisecondsBetween(began, *swapped) / 1000);
    startTotal += millisecondsBetween(began, started);
    loadTotal += millisecondsBetween(started, loaded);
    frameTotal += millisecondsBetween(loaded, *swapped);
    state.PauseTiming();
    if (window) {
      window->view.setSource(QUrl());
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      window->workspace.reset();
    }
    fresh.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
  addAverage(state, "start_ms", startTotal);
  addAverage(state, "load_ms", loadTotal);
  addAverage(state, "show_ms", frameTotal);
}

void registerBenchmarks() {
  for (std::size_t keystroke = 0; keystroke < kTyped.size(); ++keystroke) {
    const std::string name = std::string("/\"") + kTyped[keystroke] + "\"";
    benchmark::RegisterBenchmark(("BM_KeystrokeModel" + name).c_str(), BM_KeystrokeModel, keystroke)
        ->Unit(benchmark::kMillisecond);
  }
  for (std::size_t keystroke = 0; keystroke < kTyped.size(); ++keystroke) {
    const std::string name = std::string("/\"") + kTyped[keystroke] + "\"";
    benchmark::RegisterBenchmark(("BM_KeystrokeFrame" + name).c_str(), BM_KeystrokeFrame, keystroke)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->MeasureProcessCPUTime();
  }
  benchmark::RegisterBenchmark("BM_OpenToFirstList/new_window", BM_OpenToFirstList, false)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->MeasureProcessCPUTime()
      ->Iterations(5);
  benchmark::RegisterBenchmark("BM_OpenToFirstList/open_window", BM_OpenToFirstList, true)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->MeasureProcessCPUTime()
      ->Iterations(5);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  QQuickStyle::setStyle(QStringLiteral("Material"));
  qml_register_types_Keldora();
  registerBenchmarks();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
