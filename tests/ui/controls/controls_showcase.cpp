// Shows the shared controls scene for a screenshot: `controls_showcase info|error|secrets`.
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>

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
  if (mode == QLatin1String("info")) {
    scene->setProperty("noticeText", QStringLiteral("Aguardando autorização no outro aparelho."));
  } else if (mode == QLatin1String("error")) {
    scene->setProperty("noticeError", true);
    scene->setProperty("noticeText",
                       QStringLiteral("Não conseguimos conectar agora. Confira sua internet ou use a cópia "
                                      "offline do cofre."));
  } else {
    QObject* secret = scene->findChild<QObject*>(QStringLiteral("secretValueToggle"));
    if (secret) QMetaObject::invokeMethod(secret, "clicked");
    QObject* copy = scene->findChild<QObject*>(QStringLiteral("secretCopy"));
    if (copy) QMetaObject::invokeMethod(copy, "clicked");
  }
  view.setGeometry(0, 0, 1000, 680);
  view.show();
  return QGuiApplication::exec();
}
