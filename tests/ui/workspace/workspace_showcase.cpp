// Shows the vault workspace over a small vault for a screenshot, set up the way the application
// sets up its window: `workspace_showcase
// wide|narrow|search|folder|offline|menu|options|details|newfolder|error|list|rowmenu`.
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <memory>

#include "core/detached_task.h"
#include "keldora.h"
#include "main.h"
#include "quick_find.h"
#include "quick_scene.h"
#include "workspace_fixture.h"

int main(int argc, char** argv) {
  QGuiApplication application(argc, argv);
  const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("wide");
  QQuickView view;
  view.engine()->addImportPath(QStringLiteral("qrc:/"));
  // The application starts on its root screen (locale, style, font); the workspace then takes
  // the window's place.
  const std::unique_ptr<kd::Keldora> keldora = kd::startApplication(view, {});
  kd::test::WorkspaceFixture fixture(mode == QLatin1String("offline"));
  if (mode == QLatin1String("search")) {
    fixture.workspace->toggleSearch();
    fixture.workspace->setSearchText(QStringLiteral("ana"));
  } else if (mode == QLatin1String("folder")) {
    fixture.workspace->selectScope(QStringLiteral("f1"));
  }
  view.setResizeMode(QQuickView::SizeRootObjectToView);
  view.setInitialProperties({{QStringLiteral("workspace"), QVariant::fromValue(fixture.workspace.get())},
                             {QStringLiteral("dialogs"), QVariant::fromValue(&fixture.dialogs)}});
  view.setSource(kd::test::besideProgram(KD_WORKSPACE_SCENE));
  if (view.status() != QQuickView::Ready) return 1;
  const bool narrow =
      mode == QLatin1String("narrow") || mode == QLatin1String("menu") || mode == QLatin1String("options");
  if (mode == QLatin1String("details")) fixture.workspace->openDetails(0);
  if (mode == QLatin1String("newfolder")) fixture.workspace->newFolder();
  if (mode == QLatin1String("error")) {
    kd::detach(fixture.workspace->perform([]() -> QCoro::Task<void> {
      throw kd::GeneralFailure(QStringLiteral("O item mudou em outro aparelho. Atualize e tente de novo."));
    }));
  }
  view.setGeometry(0, 0, narrow ? 560 : 1100, narrow ? 720 : 700);
  view.show();
  // "menu" opens the scope list, "options" the vault's options at the window's right edge.
  if (mode == QLatin1String("menu") || mode == QLatin1String("options")) {
    const QString menu =
        mode == QLatin1String("menu") ? QStringLiteral("scopeMenu") : QStringLiteral("vaultOptionsMenu");
    QMetaObject::invokeMethod(kd::test::findItem(view.contentItem(), menu), "clicked", Qt::QueuedConnection);
  }
  // "list": the keyboard in the list; "rowmenu": also the first row's menu, as the Menu key opens it.
  if (mode == QLatin1String("list") || mode == QLatin1String("rowmenu"))
    kd::test::findItem(view.contentItem(), QStringLiteral("entryList"))->forceActiveFocus();
  if (mode == QLatin1String("rowmenu"))
    QCoreApplication::postEvent(&view, new QKeyEvent(QEvent::KeyPress, Qt::Key_Menu, Qt::NoModifier));
  return QGuiApplication::exec();
}
