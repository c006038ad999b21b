#include <QClipboard>
#include <QCoroSignal>
#include <QGuiApplication>
#include <QMimeData>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <memory>

#include "await_task.h"
#include "controls/secret_clipboard.h"
#include "quick_find.h"
#include "quick_scene.h"
#include "vault/otp.h"
#include "workspace/entry_details_dialog.h"
#include "workspace/entry_editor.h"
#include "workspace_fixture.h"

using namespace kd;
using namespace kd::test;

// Lets a test decide when a running action ends.
class Gate : public QObject {
  Q_OBJECT
 signals:
  void opened();
};

// The workspace screen drawn offscreen over a small vault.
class WorkspaceUiTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { test::prepareQuickTests(); }

  void cleanup() {
    // Dialogs a failed check left open close while their view still draws them.
    if (m_fixture) m_fixture->dialogs.closeAll();
    m_view.reset();
    m_fixture.reset();
  }

  // Wide from 850 available pixels: sidebar and plural count; narrower: scope menu and the
  // count with the singular for one entry.
  void layoutFollowsTheWidth_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("wide");
    QTest::newRow("wide at 850") << 850 << true;
    QTest::newRow("narrow at 849") << 849 << false;
  }

  void layoutFollowsTheWidth() {
    QFETCH(int, width);
    QFETCH(bool, wide);
    QVERIFY(show(false, width));
    QCOMPARE(item("workspaceSidebar")->isVisible(), wide);
    QCOMPARE(item("scopeMenu")->isVisible(), !wide);
    QCOMPARE(item("countLabel")->isVisible(), wide);
    QCOMPARE(item("narrowCountLabel")->isVisible(), !wide);
    QCOMPARE(item("newEntryButton")->property("text").toString(),
             wide ? QStringLiteral("Novo acesso") : QStringLiteral("Novo"));
    QCOMPARE(item("workspaceContent")->x(), wide ? 217.0 : 0.0);
    QCOMPARE(item("scopeTitle")->mapToItem(item("workspaceContent"), QPointF()).x(), wide ? 28.0 : 16.0);

    QCOMPARE(item("countLabel")->property("text").toString(), QStringLiteral("5 acessos"));
    QCOMPARE(item("narrowCountLabel")->property("text").toString(), QStringLiteral("5 acessos"));
    m_fixture->workspace->setTypeFilter(QStringLiteral("note"));
    QCOMPARE(item("countLabel")->property("text").toString(), QStringLiteral("1 acessos"));
    QCOMPARE(item("narrowCountLabel")->property("text").toString(), QStringLiteral("1 acesso"));
    QVERIFY(item("clearFilters")->isVisible());
  }

  // Ctrl+F opens the search with the focus in its field, typing filters, Escape closes it and
  // empties the search.
  void searchByKeyboard() {
    QVERIFY(show(false, 1000));
    QVERIFY(!item("searchBox")->isVisible());
    QTest::keyClick(m_view.get(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(m_fixture->workspace->searchOpen());
    QQuickItem* field = item("searchField");
    QTRY_VERIFY(field->hasActiveFocus());
    for (char key : {'B', 'A', 'N', 'C', 'O'}) QTest::keyClick(m_view.get(), key);
    QCOMPARE(m_fixture->workspace->searchText(), QStringLiteral("BANCO"));
    QCOMPARE(m_fixture->workspace->count(), 1);
    QVERIFY(item("clearSearch")->isVisible());

    // Down and Enter move from the field into the results.
    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Return}) {
      QTest::keyClick(m_view.get(), key);
      QTRY_VERIFY2(item("entryList")->hasActiveFocus(), qPrintable(QString::number(key)));
      field->forceActiveFocus();
    }

    QTest::keyClick(m_view.get(), Qt::Key_Escape);
    QVERIFY(!m_fixture->workspace->searchOpen());
    QCOMPARE(m_fixture->workspace->searchText(), QString());
    QCOMPARE(field->property("text").toString(), QString());
    QCOMPARE(m_fixture->workspace->count(), 5);
    QTRY_VERIFY(!item("searchBox")->isVisible());
  }

  // The current row's keys copy its password (kept out of clipboard history), its user name and
  // its current one-time code, and say so; an entry without the value copies nothing. The
  // current row shows its copy buttons with their keys.
  void copyFromTheList() {
    QVERIFY(show(false, 1000));
    QQuickItem* list = focusedList();
    QQuickItem* row = list->property("currentItem").value<QQuickItem*>();
    QVERIFY(row);
    QTRY_VERIFY(findItem(row, QStringLiteral("rowButton_copyPassword"))->isVisible());
    QCOMPARE(findItem(row, QStringLiteral("rowButton_copyPassword"))->property("tip").toString(),
             QStringLiteral("Copiar senha (Ctrl+C)"));

    QTest::keySequence(m_view.get(), QKeySequence::Copy);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    QCOMPARE(data->text(), QStringLiteral("s3nh@"));
    QCOMPARE(data->data(QLatin1String(SecretClipboard::kPasswordManagerHint)), QByteArrayLiteral("secret"));
    QCOMPARE(copyMessageBar()->property("text").toString(),
             QStringLiteral("Copiado para a área de transferência."));
    QTRY_VERIFY(copyMessageBar()->property("visible").toBool());

    QTest::keyClick(m_view.get(), Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("ana@example.com"));
    QVERIFY(!QGuiApplication::clipboard()->mimeData()->hasFormat(
        QLatin1String(SecretClipboard::kPasswordManagerHint)));

    const QString before = totp(QStringLiteral("JBSWY3DPEHPK3PXP")).code;
    QTest::keyClick(m_view.get(), Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    const QString copied = QGuiApplication::clipboard()->text();
    QVERIFY2(copied == before || copied == totp(QStringLiteral("JBSWY3DPEHPK3PXP")).code, qPrintable(copied));
    QCOMPARE(copied.size(), 6);

    // "Cartão de crédito" has no user name, password or key.
    QGuiApplication::clipboard()->setText(QStringLiteral("sentinel"));
    QTest::keyClick(m_view.get(), Qt::Key_Down);
    QCOMPARE(m_fixture->workspace->rows()->data(m_fixture->workspace->rows()->index(1),
                                                WorkspaceRowsModel::TitleRole),
             QVariant(QStringLiteral("Cartão de crédito")));
    for (const Qt::Key key : {Qt::Key_C, Qt::Key_U, Qt::Key_T}) {
      QTest::keyClick(m_view.get(), key,
                      key == Qt::Key_C ? Qt::ControlModifier : Qt::ControlModifier | Qt::ShiftModifier);
    }
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("sentinel"));
    QVERIFY(!findItem(list->property("currentItem").value<QQuickItem*>(),
                      QStringLiteral("rowButton_copyPassword"))
                 ->isVisible());
  }

  // What a row offers, online and offline, and the row's menu: opened by the Menu key or a right
  // click, it lists the actions with their keys and runs the one chosen.
  void rowMenu_data() {
    QTest::addColumn<bool>("offline");
    QTest::addColumn<QStringList>("actions");
    QTest::newRow("online")
        << false << QStringLiteral("copyUsername,copyPassword,copyCode,openSite,edit,delete").split(u',');
    QTest::newRow("offline") << true
                             << QStringLiteral("copyUsername,copyPassword,copyCode,openSite").split(u',');
  }

  void rowMenu() {
    QFETCH(bool, offline);
    QFETCH(QStringList, actions);
    QVERIFY(show(offline, 1000));
    WorkspaceRowsModel* rows = m_fixture->workspace->rows();
    QCOMPARE(rows->data(rows->index(0), WorkspaceRowsModel::ActionsRole).toStringList(), actions);

    focusedList();
    QTest::keyClick(m_view.get(), Qt::Key_Menu);
    QObject* menu = m_view->contentItem()->findChild<QObject*>(QStringLiteral("rowMenu"));
    QTRY_VERIFY(menu->property("opened").toBool());
    QCOMPARE(menu->property("actions").toStringList(), actions);
    QCOMPARE(item("rowMenu_openSite")->property("text").toString(), QStringLiteral("Abrir site"));
    QTest::keyClick(m_view.get(), Qt::Key_Escape);
    QTRY_VERIFY(!menu->property("visible").toBool());

    // A right click on the first row opens its menu; "Abrir site" there opens the site.
    QQuickItem* list = item("entryList");
    const QPoint onFirst = list->mapToScene(QPointF(list->width() / 2, 30)).toPoint();
    QTest::mouseClick(m_view.get(), Qt::RightButton, {}, onFirst);
    QTRY_VERIFY(menu->property("opened").toBool());
    QVERIFY(m_fixture->dialogs.dialogs().isEmpty());
    QCOMPARE(menu->property("row").toInt(), 0);
    QQuickItem* entry = nullptr;
    QVERIFY(QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, entry),
                                      Q_ARG(int, actions.indexOf(QStringLiteral("openSite")))));
    QCOMPARE(entry->property("text").toString(), QStringLiteral("Abrir site"));
    QTest::mouseClick(m_view.get(), Qt::LeftButton, {},
                      entry->mapToScene(QPointF(entry->width() / 2, entry->height() / 2)).toPoint());
    QTRY_COMPARE(m_fixture->opened, (QList<QUrl>{QUrl(QStringLiteral("https://banco.example.com"))}));
    QVERIFY(m_fixture->dialogs.dialogs().isEmpty());
  }

  // Online, Del asks before moving the current row to the trash and Ctrl+E opens its editor; F5
  // syncs.
  void rowChangesByKeyboard() {
    QVERIFY(show(false, 1000));
    focusedList();
    QTest::keyClick(m_view.get(), Qt::Key_Delete);
    QTRY_COMPARE(m_fixture->dialogs.dialogs().size(), 1);
    QTRY_VERIFY(item("confirmDialogText"));
    QCOMPARE(item("confirmDialogText")->property("text").toString(),
             QStringLiteral("O acesso ficará na lixeira e poderá ser restaurado."));
    QTest::keyClick(m_view.get(), Qt::Key_Escape);
    QTRY_VERIFY(m_fixture->dialogs.dialogs().isEmpty());
    QTRY_VERIFY(item("entryList")->hasActiveFocus());

    QTest::keyClick(m_view.get(), Qt::Key_E, Qt::ControlModifier);
    QTRY_COMPARE(m_fixture->dialogs.dialogs().size(), 1);
    QVERIFY(qobject_cast<EntryEditorModel*>(m_fixture->dialogs.dialogs().first()));
    m_fixture->dialogs.closeAll();
    QTRY_VERIFY(!m_fixture->dialogOpen);

    QTest::keyClick(m_view.get(), Qt::Key_F5);
    QTRY_COMPARE(m_fixture->syncs, 1);
  }

  // Typing in the list opens the search with the typed text and moves the focus there.
  void typingInTheListSearches() {
    QVERIFY(show(false, 1000));
    focusedList();
    QTest::keyClick(m_view.get(), Qt::Key_Escape);
    QVERIFY(!m_fixture->workspace->searchOpen());
    for (char key : {'c', 'o'}) QTest::keyClick(m_view.get(), key);
    QVERIFY(m_fixture->workspace->searchOpen());
    QCOMPARE(m_fixture->workspace->searchText(), QStringLiteral("co"));
    QTRY_VERIFY(item("searchField")->hasActiveFocus());
    for (char key : {'r', 'r'}) QTest::keyClick(m_view.get(), key);
    QCOMPARE(m_fixture->workspace->searchText(), QStringLiteral("corr"));
    QCOMPARE(m_fixture->workspace->count(), 1);
  }

  // What the empty list says, by search text and scope.
  void emptyStates_data() {
    QTest::addColumn<QString>("scope");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    const QString elsewhere = QStringLiteral("Adicione um acesso ou escolha outra pasta.");
    QTest::newRow("search") << "all"
                            << "all"
                            << "zzz"
                            << "Nenhum resultado" << elsewhere;
    QTest::newRow("empty scope") << "shared"
                                 << "all"
                                 << ""
                                 << "Tudo no seu lugar" << elsewhere;
    QTest::newRow("trash") << "trash"
                           << "card"
                           << ""
                           << "Tudo no seu lugar"
                           << "Os acessos excluídos aparecem aqui.";
  }

  void emptyStates() {
    QFETCH(QString, scope);
    QFETCH(QString, filter);
    QFETCH(QString, search);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QVERIFY(show(false, 1000));
    QVERIFY(!item("emptyState")->isVisible());
    m_fixture->workspace->selectScope(scope);
    m_fixture->workspace->setTypeFilter(filter);
    m_fixture->workspace->setSearchText(search);
    QVERIFY(item("emptyState")->isVisible());
    QVERIFY(!item("entryList")->isVisible());
    QCOMPARE(item("emptyTitle")->property("text").toString(), title);
    QCOMPARE(item("emptyText")->property("text").toString(), text);
  }

  // Offline, nothing that changes data is offered and Ctrl+N does nothing; online, Ctrl+N opens
  // the editor.
  void newEntryNeedsWrites_data() {
    QTest::addColumn<bool>("offline");
    QTest::newRow("online") << false;
    QTest::newRow("offline") << true;
  }

  void newEntryNeedsWrites() {
    QFETCH(bool, offline);
    QVERIFY(show(offline, 1000));
    QCOMPARE(item("newEntryButton")->isEnabled(), !offline);
    QCOMPARE(item("sidebarNewFolder")->isVisible(), !offline);
    QCOMPARE(item("vaultOptionsMenu")->isVisible(), !offline);
    // Received invitations and the own identity are offered online and offline alike.
    QVERIFY(item("sidebarInbox")->isVisible());
    QVERIFY(item("sidebarIdentity")->isVisible());
    QTest::keyClick(m_view.get(), Qt::Key_N, Qt::ControlModifier);
    if (offline) {
      QTest::qWait(50);
      QVERIFY(m_fixture->dialogs.dialogs().isEmpty());
    } else {
      QTRY_COMPARE(m_fixture->dialogs.dialogs().size(), 1);
      QVERIFY(qobject_cast<EntryEditorModel*>(m_fixture->dialogs.dialogs().first()));
      QVERIFY(m_fixture->dialogOpen);
      // The shortcuts wait while a dialog is open.
      QTest::keyClick(m_view.get(), Qt::Key_N, Qt::ControlModifier);
      QTest::qWait(50);
      QCOMPARE(m_fixture->dialogs.dialogs().size(), 1);
      m_fixture->dialogs.closeAll();
      QTRY_VERIFY(!m_fixture->dialogOpen);
    }
  }

  // Up and Down move through the list and Enter opens the details of the current row; once
  // Escape closed them, the keys move in the list again. A folder chosen in the sidebar shows its
  // bar.
  void listAndSidebarByInput() {
    QVERIFY(show(false, 1000));
    QQuickItem* list = item("entryList");
    list->forceActiveFocus();
    QCOMPARE(list->property("currentIndex").toInt(), 0);
    QTest::keyClick(m_view.get(), Qt::Key_Down);
    QTest::keyClick(m_view.get(), Qt::Key_Down);
    QTest::keyClick(m_view.get(), Qt::Key_Up);
    QCOMPARE(list->property("currentIndex").toInt(), 1);
    QTest::keyClick(m_view.get(), Qt::Key_Return);
    QTRY_COMPARE(m_fixture->dialogs.dialogs().size(), 1);
    QVERIFY(qobject_cast<EntryDetailsDialogModel*>(m_fixture->dialogs.dialogs().first()));
    QTRY_VERIFY(!list->hasActiveFocus());
    QTest::keyClick(m_view.get(), Qt::Key_Escape);
    QTRY_VERIFY(!m_fixture->dialogOpen);
    QTRY_VERIFY(list->hasActiveFocus());
    QTest::keyClick(m_view.get(), Qt::Key_Down);
    QCOMPARE(list->property("currentIndex").toInt(), 2);
    QTest::keyClick(m_view.get(), Qt::Key_Return);
    QTRY_COMPARE(m_fixture->dialogs.dialogs().size(), 1);
    m_fixture->dialogs.closeAll();
    QTRY_VERIFY(!m_fixture->dialogOpen);

    QVERIFY(!item("folderBar")->isVisible());
    QQuickItem* folder = item("scope_f1");
    QTest::mouseClick(m_view.get(), Qt::LeftButton, {},
                      folder->mapToScene(QPointF(folder->width() / 2, folder->height() / 2)).toPoint());
    QCOMPARE(m_fixture->workspace->selectedScope(), QStringLiteral("f1"));
    QVERIFY(item("folderBar")->isVisible());
    QCOMPARE(item("folderBarText")->property("text").toString(), QStringLiteral("Pasta pessoal"));
    QVERIFY(item("folderMenu")->isVisible());
    QCOMPARE(item("scopeTitle")->property("text").toString(), QStringLiteral("Trabalho"));
    QCOMPARE(m_fixture->workspace->count(), 1);
  }

  // A failed action shows its message alone above the list; technical texts and bare codes give
  // the application's sentences. While an action runs, the bar shows and "Novo acesso" waits.
  void actionFailures_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("format") << 0 << "FormatException: Informe o nome da pasta."
                            << "Informe o nome da pasta.";
    QTest::newRow("service") << 1 << "Exception: O item mudou em outro aparelho."
                             << "O item mudou em outro aparelho.";
    QTest::newRow("state sentence")
        << 2 << "Conecte-se à conta para salvar alterações. O acesso offline permite leitura e cópia."
        << "Conecte-se à conta para salvar alterações. O acesso offline permite leitura e cópia.";
    QTest::newRow("expired session")
        << 2 << "SESSION_EXPIRED"
        << "Sua sessão precisa ser renovada. Use a senha de entrada e o autenticador "
           "para continuar.";
    QTest::newRow("time-out") << 3 << "O serviço não respondeu a tempo."
                              << "A conexão demorou mais que o esperado. Tente novamente em instantes.";
    QTest::newRow("programming error")
        << 4 << "the service's reply is not a JSON object"
        << "Não foi possível concluir esta ação. Tente novamente. Se continuar, fale com o suporte.";
  }

  void actionFailures() {
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QVERIFY(show(false, 1000));
    Gate gate;
    auto action = [&gate, kind, text]() -> QCoro::Task<void> {
      co_await qCoro(&gate, &Gate::opened);
      switch (kind) {
        case 0:
          throw FormatFailure(text);
        case 1:
          throw GeneralFailure(text);
        case 2:
          throw StateFailure(text);
        case 3:
          throw TimeoutFailure(text);
        default:
          throw TypeFailure(text);
      }
    };
    auto running = m_fixture->workspace->perform(action);
    QVERIFY(m_fixture->workspace->busy());
    QVERIFY(item("workspaceBusy")->isVisible());
    QVERIFY(!item("newEntryButton")->isEnabled());
    QVERIFY(!item("errorText")->isVisible());
    emit gate.opened();
    awaitTask(std::move(running));
    QVERIFY(!item("workspaceBusy")->isVisible());
    QVERIFY(item("newEntryButton")->isEnabled());
    QVERIFY(item("errorText")->isVisible());
    QCOMPARE(item("errorText")->property("text").toString(), shown);
  }

  // An item whose data cannot be read is left out of the list and named above it, without its
  // content. Once the next action cleared the notice, rebuilding the same list does not raise it
  // again; a newly damaged item does.
  void unreadableItemIsNamedOnce() {
    QVERIFY(show(false, 1000));
    m_fixture->items.push_back(Json{{"id", "x1"}, {"revision", 1}, {"data", "s3nh@ vazada"}});
    m_fixture->workspace->itemsChanged();
    QCOMPARE(m_fixture->workspace->count(), 5);
    QVERIFY(item("errorText")->isVisible());
    const QString notice = item("errorText")->property("text").toString();
    QVERIFY2(notice.contains(QStringLiteral("x1")), qPrintable(notice));
    QVERIFY2(!notice.contains(QStringLiteral("vazada")), qPrintable(notice));

    auto nothing = m_fixture->workspace->perform([]() -> QCoro::Task<void> { co_return; });
    awaitTask(std::move(nothing));
    QVERIFY(!item("errorText")->isVisible());
    m_fixture->workspace->itemsChanged();
    m_fixture->workspace->selectScope(QStringLiteral("trash"));
    QVERIFY(!item("errorText")->isVisible());

    m_fixture->items.push_back(Json{{"id", "x2"}, {"revision", 1}, {"data", Json::array({1, 2})}});
    m_fixture->workspace->itemsChanged();
    m_fixture->workspace->selectScope(QStringLiteral("all"));
    QCOMPARE(m_fixture->workspace->count(), 5);
    QVERIFY(item("errorText")->isVisible());
    const QString second = item("errorText")->property("text").toString();
    QVERIFY2(second.contains(QStringLiteral("x2")) && !second.contains(QStringLiteral("x1")),
             qPrintable(second));
  }

  // A selected folder that goes away leaves the screen on "Todos os acessos"; offline, a folder
  // offers nothing to change.
  void folderScopes() {
    QVERIFY(show(true, 1000));
    m_fixture->workspace->selectScope(QStringLiteral("f1"));
    QVERIFY(item("folderBar")->isVisible());
    QVERIFY(!item("folderMenu")->isVisible());
    m_fixture->workspace->chooseFolderOption(QStringLiteral("remove"));
    QTest::qWait(20);
    QVERIFY(m_fixture->dialogs.dialogs().isEmpty());

    m_fixture->items[0]["deleted"] = true;
    m_fixture->workspace->itemsChanged();
    QCOMPARE(m_fixture->workspace->selectedScope(), QStringLiteral("all"));
    QCOMPARE(item("scopeTitle")->property("text").toString(), QStringLiteral("Todos os acessos"));
    QCOMPARE(item("headerCaption")->property("text").toString(), QStringLiteral("Seu espaço seguro"));
    QVERIFY(!item("folderBar")->isVisible());
    QVERIFY(!item("scope_f1"));
  }

 private:
  // The list with the keyboard focus on its first row ("Banco do bairro").
  QQuickItem* focusedList() {
    QQuickItem* list = item("entryList");
    list->forceActiveFocus();
    list->setProperty("currentIndex", 0);
    return list;
  }

  QObject* copyMessageBar() {
    return m_view->contentItem()->findChild<QObject*>(QStringLiteral("copyMessageBar"));
  }

  // Shows the screen (with the dialogs above it) over a fresh fixture; false when the QML did not
  // load.
  bool show(bool offline, int width) {
    m_fixture = std::make_unique<WorkspaceFixture>(offline);
    m_view = test::showScene(test::besideProgram(KD_WORKSPACE_SCENE), QSize(width, 700),
                             {{QStringLiteral("workspace"), QVariant::fromValue(m_fixture->workspace.get())},
                              {QStringLiteral("dialogs"), QVariant::fromValue(&m_fixture->dialogs)}});
    return m_view != nullptr;
  }

  // The first visible item of that name, else the first hidden one (menus keep hidden entries).
  QQuickItem* item(const char* name) {
    const QList<QQuickItem*> found = findItems(m_view->contentItem(), QLatin1String(name));
    if (found.isEmpty()) qWarning("no item %s", name);
    for (QQuickItem* candidate : found) {
      if (candidate->isVisible()) return candidate;
    }
    return found.isEmpty() ? nullptr : found.first();
  }

  std::unique_ptr<WorkspaceFixture> m_fixture;
  std::unique_ptr<QQuickView> m_view;
};

QTEST_MAIN(WorkspaceUiTest)
#include "tst_workspace_ui.moc"
