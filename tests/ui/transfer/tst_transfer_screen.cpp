/*
 * Drives the vault screen's account menu end to end against a test server. An account is created
 * and signed in through a SessionDevice, and the VaultScreen scene is shown bound to that
 * session's screen state. The test then writes a two-row CSV, takes it through the import dialog's
 * read, preview, start and conclude steps, and opens the export dialog to check that it counts the
 * imported items. Menu entries and buttons are driven by invoking their signals by object name
 * rather than by pointer events. The server must be started in initTestCase before the test slot
 * signs in.
 */
#include <QFile>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

#include "core/json_fields.h"
#include "quick_find.h"
#include "quick_scene.h"
#include "session_device.h"
#include "transfer/dialogs/export_dialog.h"
#include "transfer/dialogs/import_dialog.h"
#include "workspace/vault_workspace.h"

using namespace kd;
using namespace kd::test;
using namespace Qt::StringLiterals;

// The account menu's "Importar dados…" and "Exportar cofre…" on the root screen of a session
// signed in to a reference service: the import lands in the workspace's list.
// With KD_SCREENSHOT_DIR set (and a real display), the steps are also saved as PNGs.
class TransferScreenTest : public QObject {
  Q_OBJECT

  TestServer m_server;
  // Holds the CSV written for the import; the directory and its files last as long as the test
  // object.
  QTemporaryDir m_files;

  static QQuickItem* item(QQuickView& view, const QString& name) {
    return findItem(view.contentItem(), name);
  }
  // A dialog of the dialog stack that is open.
  static bool dialogOpen(QQuickView& view, const QString& name) {
    // Searched among the QObject children of the root object rather than with findItem on the
    // content item, so a popup outside the item tree is still found by object name.
    QObject* dialog = view.rootObject()->findChild<QObject*>(name);
    // A dialog that exists but has not finished opening counts as not open, so callers poll this
    // with QTRY_VERIFY.
    return dialog && dialog->property("opened").toBool();
  }
  // QVERIFY inside a helper only returns from the helper: the test is marked failed, but the
  // calling slot goes on running its next lines.
  static void snap(QQuickView& view, const QString& name) { QVERIFY(saveScreenshot(view, name + u".png"_s)); }

  // Opens the account menu through its button and chooses `value` through its entry.
  static void chooseFromAccountMenu(QQuickView& view, const QString& value) {
    QQuickItem* button = item(view, u"accountButton"_s);
    QVERIFY(button && button->isVisible());
    // Emitting the button's clicked signal opens the menu without synthesizing a press.
    QMetaObject::invokeMethod(button, "clicked");
    QObject* entry = nullptr;
    // Entry names are "accountEntry_" followed by the value, e.g. "accountEntry_import"; the wait
    // covers entries that appear only once the menu has opened.
    QTRY_VERIFY((entry = view.rootObject()->findChild<QObject*>(u"accountEntry_"_s + value)));
    QVERIFY(entry->property("enabled").toBool());
    // Emitting triggered directly would fire even on a disabled entry, which is why enabled is
    // checked first.
    QMetaObject::invokeMethod(entry, "triggered");
    // A real press closes the menu as it triggers the entry.
    QMetaObject::invokeMethod(view.rootObject()->findChild<QObject*>(u"accountMenu"_s), "close");
  }

 private slots:
  void initTestCase() {
    prepareQuickTests();
    // errorString gives the reason when the server cannot start.
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
  }

  void importAndExportFromTheAccountMenu() {
    const QString email = u"menu@example.com"_s;
    const QString password = u"senha de entrada longa"_s;
    // An empty result from addAccount is taken as failure to create the account.
    QVERIFY(!m_server.addAccount(email, password).isEmpty());
    SessionDevice device(m_server);
    signIn(device, email, password);
    VaultScreenState& state = device.state();
    QVERIFY(state.vaultOpen());
    // The state pointer is passed as the initial "screenState" property, so the scene and the test
    // read and change the same VaultScreenState.
    auto view = showScene(QUrl(u"qrc:/Keldora/VaultScreen.qml"_s), QSize(1280, 720),
                          {{u"screenState"_s, QVariant::fromValue(&state)}});
    QVERIFY(view);

    // The two entries sit together before the keyboard shortcuts.
    QMetaObject::invokeMethod(item(*view, u"accountButton"_s), "clicked");
    // Entries may appear only after the menu opens, so the test waits for one before reading the
    // texts of both.
    QTRY_VERIFY(view->rootObject()->findChild<QObject*>(u"accountEntry_import"_s));
    QCOMPARE(view->rootObject()->findChild<QObject*>(u"accountEntry_import"_s)->property("text").toString(),
             u"Importar dados…"_s);
    QCOMPARE(view->rootObject()->findChild<QObject*>(u"accountEntry_export"_s)->property("text").toString(),
             u"Exportar cofre…"_s);
    snap(*view, u"transfer-account-menu"_s);
    QObject* menu = view->rootObject()->findChild<QObject*>(u"accountMenu"_s);
    // Closed here so that chooseFromAccountMenu later starts from a closed menu.
    QMetaObject::invokeMethod(menu, "close");

    const QString csvPath = m_files.filePath(u"navegador.csv"_s);
    QFile csv(csvPath);
    QVERIFY(csv.open(QIODevice::WriteOnly));
    // A header and two rows ending in CRLF; the second note is quoted because it holds a comma, so
    // it must be read as one field for the count of two items to hold.
    csv.write(
        "name,url,username,password,note\r\nBanco,https://banco.example,ana,s3nha,\r\n"
        "Correio,https://mail.example,ana,outra,\"nota, longa\"\r\n");
    csv.close();

    chooseFromAccountMenu(*view, u"import"_s);
    // Returns the import dialog's model once the session has opened it.
    auto* importing = device.waitForDialog<ImportDialogModel>();
    QVERIFY(importing);
    QTRY_VERIFY(dialogOpen(*view, u"importDialog"_s));
    // The path is set on the model directly instead of through a file picker.
    importing->setFilePath(csvPath);
    QMetaObject::invokeMethod(item(*view, u"importRead"_s), "clicked");
    QTRY_COMPARE(importing->step(), u"preview"_s);
    snap(*view, u"transfer-import-preview"_s);
    QMetaObject::invokeMethod(item(*view, u"importStart"_s), "clicked");
    // The import runs against the server, hence the 30-second limit instead of the default wait.
    QTRY_COMPARE_WITH_TIMEOUT(importing->step(), u"done"_s, 30000);
    QCOMPARE(importing->resultText(), u"2 itens importados."_s);
    QMetaObject::invokeMethod(item(*view, u"importConclude"_s), "clicked");
    // Concluding must empty the dialog stack before the list is checked.
    QTRY_VERIFY(state.dialogs()->dialogs().isEmpty());
    // One item per CSV row: Banco and Correio.
    QTRY_COMPARE(state.workspace()->count(), 2);
    snap(*view, u"transfer-imported"_s);

    chooseFromAccountMenu(*view, u"export"_s);
    auto* exporting = device.waitForDialog<ExportDialogModel>();
    QVERIFY(exporting);
    QTRY_VERIFY(dialogOpen(*view, u"exportDialog"_s));
    // The export dialog counts the same two items the import added.
    QCOMPARE(exporting->itemCount(), 2);
    snap(*view, u"transfer-export"_s);
    // Dismissed without exporting; the following wait makes sure no dialog outlives the test.
    exporting->dismiss();
    QTRY_VERIFY(state.dialogs()->dialogs().isEmpty());
  }
};

// QTEST_MAIN builds the test application; the moc include is needed because the Q_OBJECT class is
// declared in this .cpp.
QTEST_MAIN(TransferScreenTest)
#include "tst_transfer_screen.moc"
