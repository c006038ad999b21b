/*
 * Owns a QQuickView that loads the update window's QML from resources, with the model given as the
 * root object's initial property. An event filter on the view turns the window manager's close
 * into the model's close(). Whether the window then hides, cancels or dismisses is decided by the
 * model and whoever handles its request.
 */
#include "updater/update_window.h"

#include <QEvent>
#include <QQmlEngine>
#include <QQuickView>
#include <QtDebug>

#include "updater/update_window_model.h"

void qml_register_types_KeldoraUpdater();

namespace kd {

UpdateWindow::UpdateWindow(UpdateWindowModel& model)
    : m_model(model), m_view(std::make_unique<QQuickView>()) {
  // The static local makes the type registration run once per process, however many windows are
  // built.
  static const bool registered = [] {
    qml_register_types_KeldoraUpdater();
    return true;
  }();
  Q_UNUSED(registered)
  // The modules are resources: the app's "Keldora" and this library's "KeldoraUpdater".
  m_view->engine()->addImportPath(QStringLiteral("qrc:/"));
  m_view->setTitle(QStringLiteral("Atualização do Keldora"));
  m_view->setFlag(Qt::Dialog);
  m_view->setResizeMode(QQuickView::SizeViewToRootObject);
  // Set before setSource so the root object already has the model when it is created.
  m_view->setInitialProperties({{QStringLiteral("model"), QVariant::fromValue(&m_model)}});
  m_view->setSource(QUrl(QStringLiteral("qrc:/KeldoraUpdater/UpdateWindow.qml")));
  // Load errors are only logged. The window is still constructed and can be shown.
  if (m_view->status() != QQuickView::Ready) {
    for (const QQmlError& error : m_view->errors()) qWarning("%s", qPrintable(error.toString()));
  }
  m_view->installEventFilter(this);
}

UpdateWindow::~UpdateWindow() {
  // Removed here because the view, owned by m_view, is destroyed after this body runs.
  m_view->removeEventFilter(this);
}

void UpdateWindow::show() {
  m_view->show();
  m_view->raise();
  m_view->requestActivate();
}

void UpdateWindow::hide() {
  m_view->hide();
}

bool UpdateWindow::isVisible() const {
  return m_view->isVisible();
}

bool UpdateWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_view.get() && event->type() == QEvent::Close) {
    // The window stays until the library answers what closing means now.
    event->ignore();
    m_model.close();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace kd
