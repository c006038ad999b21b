// Shows the shared controls scene for a screenshot, set up exactly as the application sets up
// its window (locale, style, font): `controls_showcase info|error|secrets|menu|confirm`.
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <memory>
#include <optional>

#include "controls/confirm_dialog.h"
#include "controls/dialog_host.h"
#include "keldora.h"
#include "main.h"
#include "quick_find.h"
#include "quick_scene.h"

int main(int argc, char** argv) {
  QGuiApplication application(argc, argv);
  const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("info");
  QQuickView view;
  // The scene imports the module by name; its files are found from the resource root.
  view.engine()->addImportPath(QStringLiteral("qrc:/"));
  // The application starts on its root screen; the scene then takes the window's place.
  const std::unique_ptr<kd::Keldora> keldora = kd::startApplication(view, {});
  view.setResizeMode(QQuickView::SizeRootObjectToView);
  view.setInitialProperties({});
  view.setSource(kd::test::besideProgram(KD_CONTROLS_SCENE));
  if (view.status() != QQuickView::Ready) return 1;
  QQuickItem* scene = view.rootObject();
  std::optional<QCoro::Task<QVariant>> pending;
  if (mode == QLatin1String("info")) {
    scene->setProperty("noticeText", QStringLiteral("Aguardando autorização no outro aparelho."));
  } else if (mode == QLatin1String("error")) {
    scene->setProperty("noticeError", true);
    scene->setProperty("noticeText",
                       QStringLiteral("Não conseguimos conectar agora. Confira sua internet ou use a cópia "
                                      "offline do cofre."));
  } else if (mode == QLatin1String("menu")) {
    if (QQuickItem* menu = kd::test::findItem(view.contentItem(), QStringLiteral("folderMenu")))
      QMetaObject::invokeMethod(menu, "clicked");
  } else if (mode == QLatin1String("confirm")) {
    auto* host = new kd::DialogHost(&view);
    auto* question = new kd::ConfirmDialogModel(
        QStringLiteral("Sair desta conta?"),
        QStringLiteral(
            "O acesso salvo e a cópia offline serão removidos deste aparelho. Seus cofres continuam "
            "na conta. Para voltar, entre novamente e libere o cofre com outro aparelho, a senha do "
            "cofre ou a chave de recuperação."),
        QStringLiteral("Cancelar"), QStringLiteral("Sair e trocar de conta"), &view);
    kd::test::findItem(view.contentItem(), QStringLiteral("dialogStack"))
        ->setProperty("host", QVariant::fromValue(host));
    pending = host->show(question);
  } else {
    // Reveal and copy the password value, reveal the vault password field, then copy the field.
    QQuickItem* password = kd::test::findItem(view.contentItem(), QStringLiteral("passwordValue"));
    for (const char* name : {"secretValueToggle", "secretValueCopy"})
      QMetaObject::invokeMethod(kd::test::findItem(password, QLatin1String(name)), "clicked");
    for (const char* name : {"secretToggle", "secretCopy"})
      QMetaObject::invokeMethod(kd::test::findItem(view.contentItem(), QLatin1String(name)), "clicked");
  }
  view.setGeometry(0, 0, 1000, 680);
  view.show();
  return QGuiApplication::exec();
}
