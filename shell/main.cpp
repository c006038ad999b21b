// The shell program: one window that hosts the application module.
#include <QGuiApplication>
#include <QQuickView>
#include <cstdio>
#include <exception>
#include <memory>

#include "keldora.h"
#include "main.h"

int main(int argc, char** argv) {
  QGuiApplication application(argc, argv);
  QGuiApplication::setOrganizationName(QStringLiteral("Norvane"));
  QGuiApplication::setApplicationName(QStringLiteral("Keldora"));

  QStringList arguments = QGuiApplication::arguments();
  if (!arguments.isEmpty()) arguments.removeFirst();

  int exitCode = 0;
  {
    QQuickView window;
    window.setTitle(QStringLiteral("Keldora"));
    window.setGeometry(10, 10, 1280, 720);
    window.setResizeMode(QQuickView::SizeRootObjectToView);

    std::unique_ptr<kd::Keldora> keldora;
    try {
      keldora = kd::startApplication(window, arguments);
    } catch (const std::exception& failure) {
      // Nothing was started: the window tells why, and the program ends with a failure when closed.
      std::fprintf(stderr, "Keldora: não foi possível iniciar: %s\n", failure.what());
      kd::showStartFailure(window, QString::fromUtf8(failure.what()));
      window.show();
      QGuiApplication::exec();
      return 1;
    }

    // The window appears only once its first frame is drawn, so it never flashes empty.
    window.setOpacity(0.0);
    QObject::connect(
        &window, &QQuickWindow::frameSwapped, &window, [&window] { window.setOpacity(1.0); },
        Qt::SingleShotConnection);
    window.show();
    exitCode = QGuiApplication::exec();
  }
  return exitCode;
}
