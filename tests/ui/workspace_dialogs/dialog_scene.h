#pragma once

#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <memory>
#include <optional>
#include <utility>

#include "await_task.h"
#include "controls/dialog_host.h"
#include "quick_find.h"
#include "quick_scene.h"

namespace kd::test {

// What the dialog tests of this folder share: a 1000 x 720 window whose dialog stack draws the
// dialogs of a host, as the root screen does, and the steps a test takes on the dialog it shows.
// A test class derives from it, opens the scene in init() and closes it in cleanup().
class DialogScene {
 protected:
  std::unique_ptr<QQuickView> m_view;
  std::unique_ptr<DialogHost> m_host;
  std::unique_ptr<DialogModel> m_model;
  std::optional<QCoro::Task<QVariant>> m_shown;

  void openScene() {
    m_host = std::make_unique<DialogHost>();
    m_view = showScene(test::besideProgram(KD_DIALOG_SCENE), QSize(1000, 720),
                       {{QStringLiteral("host"), QVariant::fromValue<QObject*>(m_host.get())}});
    QVERIFY(m_view);
  }

  // Ends a dialog still open without a result, then drops the window.
  void closeScene() {
    if (m_shown) {
      m_host->closeAll();
      result();
    }
    m_view.reset();
    m_host.reset();
    m_model.reset();
  }

  QQuickItem* item(const QString& name) const { return findItem(m_view->contentItem(), name); }
  QObject* dialog(const char* name) const {
    return m_view->rootObject()->findChild<QObject*>(QLatin1String(name));
  }

  // Shows a new dialog model through the host and waits until its dialog is open. The model lives
  // until the test has closed its dialog.
  template <typename Model, typename... Args>
  Model& show(const char* dialogName, Args&&... args) {
    auto* model = new Model(std::forward<Args>(args)...);
    m_model.reset(model);
    m_shown.emplace(m_host->show(model));
    QObject* shown = nullptr;
    [&] { QTRY_VERIFY((shown = dialog(dialogName)) && shown->property("opened").toBool()); }();
    return *model;
  }
  QVariant result() {
    QVariant answer = awaitTask(std::move(*m_shown), 5000);
    m_shown.reset();
    return answer;
  }
  void click(const QString& name) {
    QQuickItem* button = item(name);
    QVERIFY2(button, qPrintable(name));
    QVERIFY(QMetaObject::invokeMethod(button, "clicked"));
  }
  // Saves what the window shows when a screenshot folder is given (for review under Xvfb).
  void screenshot(const QString& name) { QVERIFY(saveScreenshot(*m_view, name)); }
};

}  // namespace kd::test
