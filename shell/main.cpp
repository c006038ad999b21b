// The shell program: one window that hosts the application module and, once the module has drawn
// its first frame, the update library.
#include <unistd.h>

#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QQuickView>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <memory>

#include "build_settings.h"
#include "keldora.h"
#include "main.h"
#include "update_bridge.h"
#include "updater/linux_update_library.h"

namespace {

// What the update library gets from the build settings.
kd::UpdateBridgeSettings productBridgeSettings() {
  const kd::BuildSettings& settings = kd::buildSettings();
  kd::UpdateBridgeSettings bridge;
  bridge.version = settings.version;
  bridge.appcastUrl = QUrl(settings.appcastUrl);
  bridge.publicKey = settings.updatePublicKey;
  return bridge;
}

QIcon productIcon() {
  QIcon icon;
  for (const int size : {16, 24, 32, 48, 64, 128, 256})
    icon.addFile(QStringLiteral(":/icons/keldora-%1.png").arg(size));
  return icon;
}

// Milliseconds since this process started, from the kernel's start time (in clock ticks, 10 ms on
// most systems) and the time since boot; -1 when /proc cannot tell.
qint64 millisecondsSinceProcessStart() {
  QFile stat(QStringLiteral("/proc/self/stat"));
  if (!stat.open(QIODevice::ReadOnly)) return -1;
  const QByteArray line = stat.readAll();
  // The program name (the second field) may hold spaces: count the fields after its ')'. The start
  // time is the 22nd field, the 20th after the name.
  const qsizetype nameEnd = line.lastIndexOf(')');
  if (nameEnd < 0) return -1;
  const QList<QByteArray> fields = line.mid(nameEnd + 2).split(' ');
  bool number = false;
  const qint64 startTicks = fields.size() > 19 ? fields[19].toLongLong(&number) : 0;
  const long ticksPerSecond = sysconf(_SC_CLK_TCK);
  timespec now{};
  if (!number || ticksPerSecond <= 0 || clock_gettime(CLOCK_BOOTTIME, &now) != 0) return -1;
  const qint64 nowMs = qint64{now.tv_sec} * 1000 + now.tv_nsec / 1'000'000;
  return nowMs - startTicks * 1000 / ticksPerSecond;
}

void printStartFailure(const std::exception& failure) {
  std::fprintf(stderr, "Keldora: não foi possível iniciar: %s\n", failure.what());
}

// The window shows the start failure; the program ends with 1 once it is closed.
int showStartFailure(QQuickView& window, const std::exception& failure) {
  printStartFailure(failure);
  kd::showStartFailure(window, QString::fromUtf8(failure.what()));
  window.show();
  QGuiApplication::exec();
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Answered before the toolkit starts, so it works without a display.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s\n", qPrintable(kd::buildSettings().version));
    return 0;
  }

  QGuiApplication application(argc, argv);
  QGuiApplication::setOrganizationName(QStringLiteral("Norvane"));
  QGuiApplication::setApplicationName(QStringLiteral("Keldora"));
  QGuiApplication::setApplicationVersion(kd::buildSettings().version);
  // The desktop entry's name (the window's app id on Wayland) and the product icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("keldora"));
  QGuiApplication::setWindowIcon(productIcon());

  // The arguments after the program's name, in order (Qt 6 reads them as UTF-8 on Unix).
  QStringList arguments = QGuiApplication::arguments();
  if (!arguments.isEmpty()) arguments.removeFirst();

  QQuickView window;
  window.setTitle(QStringLiteral("Keldora"));
  window.setGeometry(10, 10, 1280, 720);
  window.setResizeMode(QQuickView::SizeRootObjectToView);

  std::unique_ptr<kd::Keldora> keldora;
  try {
    keldora = kd::startApplication(window, arguments);
  } catch (const kd::ScreenCreationFailure& failure) {
    // Without its screen there is nothing to show: the program ends without a window.
    printStartFailure(failure);
    return 1;
  } catch (const std::exception& failure) {
    return showStartFailure(window, failure);
  }

  kd::LinuxUpdateLibrary updates(kd::productUpdateOptions());
  updates.setParentWindow(&window);
  // Destroyed before the library and the module: it answers a pending question "no" and shuts the
  // library down first.
  auto bridge =
      std::make_unique<kd::UpdateBridge>(window, keldora->messenger(), updates, productBridgeSettings());

  // The window appears only once its first frame is drawn, so it never flashes empty; the update
  // library starts at the same moment, so no check runs before the person sees the app.
  // KD_LOG_FIRST_FRAME logs when that frame was drawn, so that start-up is measured from inside.
  window.setOpacity(0.0);
  const bool logFirstFrame = qEnvironmentVariableIsSet("KD_LOG_FIRST_FRAME");
  QObject::connect(
      &window, &QQuickWindow::frameSwapped, &window,
      [&window, &bridge, logFirstFrame] {
        if (logFirstFrame) qInfo("first frame after %lld ms", millisecondsSinceProcessStart());
        window.setOpacity(1.0);
        bridge->start();
      },
      Qt::SingleShotConnection);
  window.show();
  const int exitCode = QGuiApplication::exec();
  bridge.reset();
  return exitCode;
}
