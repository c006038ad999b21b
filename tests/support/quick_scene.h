#pragma once

#include <QQuickView>
#include <QSize>
#include <QUrl>
#include <QVariantMap>
#include <memory>

namespace kd::test {

// Once per QML test program: libsodium, the product font, the controls' style and the types of
// the Keldora module.
void prepareQuickTests();

// The local file at `path` from the folder of the running program (the build names test scenes
// that way).
QUrl besideProgram(const char* path);

// A window showing `source` (a qrc: URL or a local QML file) at `size`, its root given
// `properties` as initial properties, exposed and active (shortcuts such as Escape reach only
// the active window). Null when the QML did not load or the window never showed.
std::unique_ptr<QQuickView> showScene(const QUrl& source, QSize size, const QVariantMap& properties = {});

// With KD_SCREENSHOT_DIR set (for review under Xvfb), lets `window` settle and saves what it
// shows there as `fileName`. False only when the picture could not be saved.
bool saveScreenshot(QQuickWindow& window, const QString& fileName);

}  // namespace kd::test
