// Shows the shared controls scene for a screenshot:
// `controls_showcase info|error|secrets|menu|confirm`.
#include <QDir>

#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <optional>

#include "controls/confirm_dialog.h"
#include "controls/dialog_host.h"
#include "quick_find.h"

void qml_register_types_Keldora();

int main(int argc, char** argv) {
  QGuiApplication application(argc, argv);
  const QDir fonts(QStringLiteral(":/fonts"));
  for (const QString& name : fonts.entryList({QStringLiteral("*.ttf")}))
    QFontDatabase::addApplicationFont(fonts.filePath(name));
  QFont font(QStringLiteral("Manrope"));
  font.setPointSizeF(10.5);
  QGuiApplication::setFont(font);
  QQuickStyle::setStyle(QStringLiteral("Material"));
  qml_register_types_Keldora();

  const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("info");
  QQuickView view;
  view.engine()->addImportPath(QStringLiteral("qrc:/"));
  view.setResizeMode(QQuickView::SizeRootObjectToView);
  view.setSource(QUrl::fromLocalFile(QStringLiteral(KD_CONTROLS_SCENE)));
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
    // Reveal the password value and the vault password field, then copy the field.
    for (const char* name : {"secretValueToggle", "secretToggle", "secretCopy"})
      if (QQuickItem* control = kd::test::findItem(view.contentItem(), QLatin1String(name)))
        QMetaObject::invokeMethod(control, "clicked");
  }
  view.setGeometry(0, 0, 1000, 680);
  view.show();
  return QGuiApplication::exec();
}
