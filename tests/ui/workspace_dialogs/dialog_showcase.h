#pragma once

#include <QQmlEngine>
#include <QQuickView>
#include <memory>

#include "controls/dialog_host.h"
#include "keldora.h"
#include "main.h"
#include "quick_scene.h"

namespace kd::test {

// A window set up the way the application sets up its own, for screenshots of dialogs: the
// application starts on its root screen (locale, style, font), then the dialog scene takes the
// window's place and shows what `host` shows.
struct DialogShowcase {
  QQuickView view;
  std::unique_ptr<Keldora> keldora;
  DialogHost host;

  // Shows the window; false when the scene does not load.
  bool open() {
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    keldora = startApplication(view, {});
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setInitialProperties({{QStringLiteral("host"), QVariant::fromValue<QObject*>(&host)}});
    view.setSource(test::besideProgram(KD_DIALOG_SCENE));
    if (view.status() != QQuickView::Ready) return false;
    view.setGeometry(0, 0, 1000, 720);
    view.show();
    return true;
  }
};

}  // namespace kd::test
