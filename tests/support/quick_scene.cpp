/*
 * Prepares a QML test program once, then shows scenes in exposed, active windows and saves
 * optional screenshots of them.
 */
#include "quick_scene.h"

#include <sodium.h>
#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QTest>

void qml_register_types_Keldora();

namespace kd::test {

void prepareQuickTests() {
  // sodium_init returns 1 when already initialised, so only a negative result stops the program.
  if (sodium_init() < 0) qFatal("libsodium could not be initialised");
  const QDir fonts(QStringLiteral(":/fonts"));
  for (const QString& name : fonts.entryList({QStringLiteral("*.ttf")}))
    QFontDatabase::addApplicationFont(fonts.filePath(name));
  // Set after the bundled fonts are registered, so the family can resolve to them.
  QGuiApplication::setFont(QFont(QStringLiteral("Manrope"), 10));
  // The controls' style has to be chosen before any QML engine loads them.
  QQuickStyle::setStyle(QStringLiteral("Material"));
  qml_register_types_Keldora();
}

QUrl besideProgram(const char* path) {
  return QUrl::fromLocalFile(
      QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QString::fromUtf8(path)));
}

std::unique_ptr<QQuickView> showScene(const QUrl& source, QSize size, const QVariantMap& properties) {
  auto view = std::make_unique<QQuickView>();
  view->engine()->addImportPath(QStringLiteral("qrc:/"));
  // Initial properties take effect only when set before setSource creates the root object.
  view->setInitialProperties(properties);
  view->setResizeMode(QQuickView::SizeRootObjectToView);
  view->setSource(source);
  // Anything but Ready, including Error and a source still loading, yields null.
  if (view->status() != QQuickView::Ready) return nullptr;
  view->resize(size);
  view->show();
  if (!QTest::qWaitForWindowExposed(view.get())) return nullptr;
  view->requestActivate();
  if (!QTest::qWaitForWindowActive(view.get())) return nullptr;
  return view;
}

bool saveScreenshot(QQuickWindow& window, const QString& fileName) {
  const QString folder = qEnvironmentVariable("KD_SCREENSHOT_DIR");
  if (folder.isEmpty()) return true;
  QTest::qWait(400);
  return window.grabWindow().save(QDir(folder).filePath(fileName));
}

}  // namespace kd::test
