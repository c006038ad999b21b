// Shows the entry editor over a small record for a screenshot, set up as the application sets up
// its window: `editor_showcase dados|sites|campos|pastas|gerador|frase|totp|cartao|nota|estreito|erro`.
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>
#include <memory>

#include "controls/dialog_host.h"
#include "crypto/vault_crypto.h"
#include "keldora.h"
#include "main.h"
#include "quick_find.h"
#include "quick_scene.h"
#include "workspace/entry_editor.h"
#include "workspace/password_generator_dialog.h"

using namespace kd;

int main(int argc, char** argv) {
  QGuiApplication application(argc, argv);
  // With no argument the mode is dados; an unknown mode matches none of the checks below and shows
  // the first tab at the wide size.
  const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("dados");
  QQuickView view;
  view.engine()->addImportPath(QStringLiteral("qrc:/"));
  const std::unique_ptr<Keldora> keldora = startApplication(view, {});
  view.setResizeMode(QQuickView::SizeRootObjectToView);
  // The scene takes the root screen's place, without the root screen's properties.
  view.setInitialProperties({});
  // A scene that fails to load ends the program with status 1 before anything is shown.
  view.setSource(test::besideProgram(KD_EDITOR_SCENE));
  if (view.status() != QQuickView::Ready) return 1;

  VaultCrypto crypto;
  DialogHost host;
  // The scene's dialog stack draws the dialogs of this host, so it is bound before host.show()
  // puts the editor on it.
  test::findItem(view.contentItem(), QStringLiteral("dialogStack"))
      ->setProperty("host", QVariant::fromValue(&host));
  const Json record{
      {"id", "i1"},
      {"data",
       {{"kind", "login"},
        {"title", "Banco do bairro 🏦"},
        {"username", "ana@example.com"},
        {"password", "s3nh@-forte-2026"},
        {"totp", "JBSWY3DPEHPK3PXP"},
        {"favorite", true},
        {"folder_ids", Json::array({"a", "b"})},
        {"uris", Json::array({Json{{"uri", "https://banco.example"}, {"match", "domain"}},
                              Json{{"uri", "https://app.banco.example/login"}, {"match", "exact"}}})},
        {"fields", Json::array({Json{{"name", "PIN do cartão"}, {"value", "4321"}, {"hidden", true}},
                                Json{{"name", "Agência"}, {"value", "0042"}, {"hidden", false}}})},
        {"notes", "Gerente: Carla, ramal 214."}}}};
  const Json folders = Json::array({Json{{"id", "a"}, {"data", {{"title", "Trabalho"}}}},
                                    Json{{"id", "b"}, {"data", {{"title", "Casa"}}}},
                                    Json{{"id", "c"}, {"data", {{"title", "Viagens"}}}}});
  // The save action finishes at once and stores nothing; the view is the editor's parent.
  EntryEditorModel editor(
      record, folders, std::nullopt, crypto, host, [](Json) -> QCoro::Task<void> { co_return; }, &view);
  // sites opens tab 1, campos opens tab 2, and any other mode opens tab 0.
  editor.setTab(mode == QLatin1String("sites") ? 1 : mode == QLatin1String("campos") ? 2 : 0);
  auto shown = host.show(&editor);
  // The kind is changed after the editor is shown, so the change is made on the open editor.
  if (mode == QLatin1String("cartao")) editor.setKind(QStringLiteral("card"));
  if (mode == QLatin1String("nota")) editor.setKind(QStringLiteral("note"));
  // Deferred 400 ms into the event loop, after the editor has been shown, as are the other timed
  // actions.
  if (mode == QLatin1String("pastas"))
    QTimer::singleShot(400, &editor, [&editor] { editor.chooseFolders(); });
  // The password generator above the editor, in its password or its passphrase mode.
  if (mode == QLatin1String("gerador") || mode == QLatin1String("frase")) {
    QTimer::singleShot(400, &editor, [&editor, &host, mode] {
      editor.openGenerator();
      // openGenerator puts the generator on the host's stack, so the last dialog is taken as it;
      // frase selects the passphrase mode.
      auto* generator = qobject_cast<PasswordGeneratorDialogModel*>(host.dialogs().last());
      generator->setPassphrase(mode == QLatin1String("frase"));
    });
  }
  if (mode == QLatin1String("totp")) {
    // Opens the authenticator section and scrolls the tab to its end.
    QTimer::singleShot(400, &view, [&view] {
      test::findItem(view.contentItem(), QStringLiteral("entryEditorTotp"))->setProperty("expanded", true);
      // A further 200 ms lets the expanded section lay out; a contentY of contentHeight minus
      // height puts the bottom in view, e.g. 1500 − 600 = 900.
      QTimer::singleShot(200, &view, [&view] {
        QQuickItem* page = test::findItem(view.contentItem(), QStringLiteral("entryEditorPage"));
        auto* flick = page->property("contentItem").value<QQuickItem*>();
        flick->setProperty("contentY", flick->property("contentHeight").toReal() - flick->height());
      });
    });
  }
  // "erro": saved without a title, from the "Campos" tab.
  if (mode == QLatin1String("erro")) {
    editor.setText(QStringLiteral("title"), QString());
    editor.setTab(2);
    QTimer::singleShot(400, &editor, [&editor] { editor.save(); });
  }
  // estreito uses a 560-wide window; every other mode uses 1000 × 720.
  if (mode == QLatin1String("estreito"))
    view.setGeometry(0, 0, 560, 700);
  else
    view.setGeometry(0, 0, 1000, 720);
  view.show();
  // The timed actions above only run once exec() starts the event loop.
  return QGuiApplication::exec();
}
