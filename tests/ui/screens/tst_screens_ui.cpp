/*
 * Drives the root VaultScreen against a TestServer started once for the whole run, with one or
 * more SessionDevice objects acting as separate devices. Each test creates devices with
 * newDevice() and shows one at a time with show(). It acts through the screen (click, typeInto,
 * key clicks) or directly on the device's VaultScreenState, then checks object names, texts and
 * state. Accounts and mails stay on the server for later tests, so each test uses its own e-mail.
 * Long actions are awaited with waitUntilIdle(), and dialogs are reached through the device's
 * waitForDialog<T>().
 */
#include <QAccessible>
#include <QCoroSignal>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QTest>
#include <memory>

#include "await_task.h"
#include "controls/about_dialog.h"
#include "controls/account_deletion_screen.h"
#include "controls/account_recovery_dialog.h"
#include "controls/choice_dialog.h"
#include "controls/devices_dialog.h"
#include "controls/keyboard_shortcuts_dialog.h"
#include "controls/pin_dialog.h"
#include "controls/recovery_backup_dialog.h"
#include "controls/update_dialog.h"
#include "controls/vault_recovery_dialog.h"
#include "quick_find.h"
#include "quick_scene.h"
#include "session/device_name.h"
#include "session_device.h"
#include "storage/memory_store.h"
#include "test_server.h"

using namespace kd;
using namespace kd::test;

namespace {

// Keeps the given order; since panelButtons() sorts its result, expected lists must be written
// already sorted.
QStringList names(std::initializer_list<const char*> list) {
  QStringList result;
  for (const char* name : list) result.append(QString::fromUtf8(name));
  return result;
}

// Used both when accounts are created and by signIn(), so every account here shares it.
const QString kPassword = QStringLiteral("senha-de-entrada-1");

// Lets a test decide when a running action ends.
class Gate : public QObject {
  Q_OBJECT
 signals:
  // Emitted from a zero-delay timer to let a run() action that waits on it finish.
  void opened();
};

}  // namespace

// The root screen drawn from a session controller that talks to the reference service: the
// sign-in panel's variants, the application bar, the account menu, the banner and the footer.
// With KD_SCREENSHOT_DIR set (and a real display), each variant is also saved as a PNG.
class ScreensUiTest : public QObject {
  Q_OBJECT

  TestServer m_server;
  // Devices outlive the view that draws them; both go away in cleanup().
  std::vector<std::unique_ptr<SessionDevice>> m_devices;
  // Only one view exists at a time: show() replaces it, so showing another device drops the
  // previous scene.
  std::unique_ptr<QQuickView> m_view;

  // Each device sits behind a unique_ptr, so the returned reference stays valid when the vector
  // grows; all devices share m_server.
  SessionDevice& newDevice() { return *m_devices.emplace_back(std::make_unique<SessionDevice>(m_server)); }

  void show(SessionDevice& device) {
    // The state is handed to the scene by pointer as screenState, so the device must outlive the
    // view.
    m_view = showScene(QUrl(QStringLiteral("qrc:/Keldora/VaultScreen.qml")), QSize(1280, 720),
                       {{QStringLiteral("screenState"), QVariant::fromValue(&device.state())}});
    QVERIFY(m_view);
  }

  QQuickItem* item(const char* name) { return findItem(m_view->contentItem(), QString::fromUtf8(name)); }
  // A missing item counts as not shown, and textOf() returns an empty string for it, so checks on
  // absent items fail as comparisons, not crashes.
  bool shown(const char* name) {
    QQuickItem* found = item(name);
    return found && found->isVisible();
  }
  QString textOf(const char* name) {
    QQuickItem* found = item(name);
    return found ? found->property("text").toString() : QString();
  }
  void click(const char* name) {
    QQuickItem* found = item(name);
    // Fails the test if the item is missing, hidden or disabled, then emits clicked directly
    // instead of a mouse event.
    QVERIFY2(found && found->isVisible() && found->isEnabled(), name);
    QMetaObject::invokeMethod(found, "clicked");
  }

  // The panel's buttons that are shown, by object name, sorted.
  QStringList panelButtons() {
    QStringList names;
    collectButtons(item("signInPanel"), names);
    names.sort();
    return names;
  }
  void collectButtons(QQuickItem* from, QStringList& names) {
    // Hidden subtrees are skipped, so only buttons a user could see are listed; a missing panel
    // gives an empty list.
    if (!from || !from->isVisible()) return;
    if (from->objectName().endsWith(QLatin1String("Button"))) names.append(from->objectName());
    for (QQuickItem* child : from->childItems()) collectButtons(child, names);
  }

  // Scrolls the sign-in panel to its end, where the form's last controls are.
  void scrollPanelToEnd() {
    // The panel itself is not the Flickable; the nearest Flickable ancestor is what scrolls.
    QQuickItem* scroller = item("signInPanel");
    while (scroller && !scroller->inherits("QQuickFlickable")) scroller = scroller->parentItem();
    QVERIFY(scroller);
    // contentY becomes contentHeight minus height, floored at 0: content 900 high in a 600 high
    // view scrolls to 300, and shorter content stays at 0.
    scroller->setProperty("contentY",
                          qMax(0.0, scroller->property("contentHeight").toReal() - scroller->height()));
  }

  // Replaces the text of a text field of the screen, as typing would.
  void typeInto(const char* field, const QString& text) {
    QQuickItem* input = item(field);
    // The same precondition as click(): a missing, hidden or disabled field fails the test.
    QVERIFY2(input && input->isVisible() && input->isEnabled(), field);
    input->setProperty("text", text);
  }

  int deletionCodesSent(const QString& email) {
    // Works on a copy of the server's outbox and counts only mails to this address with the
    // deletion purpose.
    const std::vector<Json> outbox = m_server.outbox();
    return static_cast<int>(std::count_if(outbox.begin(), outbox.end(), [&](const Json& mail) {
      return mail["to"] == toUtf8(email) && mail["purpose"] == "account-deletion";
    }));
  }

  // What holds the keyboard focus, for failure messages.
  QString focusedItemName() {
    QQuickItem* focused = m_view->activeFocusItem();
    if (!focused) return QStringLiteral("nothing has the focus");
    QStringList chain;
    // Up to six items, from the focused one through its parents, each by object name or else by
    // class name, joined with " < ".
    for (QQuickItem* at = focused; at && chain.size() < 6; at = at->parentItem())
      chain << (at->objectName().isEmpty() ? QString::fromLatin1(at->metaObject()->className())
                                           : at->objectName());
    return QStringLiteral("focus: ") + chain.join(QStringLiteral(" < "));
  }
  void snap(const QString& name) { QVERIFY(test::saveScreenshot(*m_view, name + QStringLiteral(".png"))); }

  // Polls busy() for up to 20 seconds; a timeout fails the test.
  void waitUntilIdle(SessionDevice& device) { QTRY_VERIFY_WITH_TIMEOUT(!device.state().busy(), 20000); }

  void signIn(SessionDevice& device, const QString& email) {
    // Fills the fields on the state directly rather than through the inputs, then presses the
    // login button on the screen.
    device.state().setEmailField(email);
    device.state().setLoginPasswordField(kPassword);
    click("loginButton");
    waitUntilIdle(device);
  }

  QStringList accountEntries(SessionDevice& device) {
    QStringList values;
    for (const QVariant& entry : device.state().accountMenu()) {
      const QVariantMap map = entry.toMap();
      // Each entry's value, with "(off)" added when it is disabled, as in "export(off)". The
      // expected lists carry no such suffix, so they also assert that every entry is enabled.
      values.append(map.value(QStringLiteral("value")).toString() +
                    (map.value(QStringLiteral("enabled")).toBool() ? QString() : QStringLiteral("(off)")));
    }
    return values;
  }

  // Chooses a protection mode through the lock button; a PIN mode gets the PIN 246810.
  void chooseProtection(SessionDevice& device, int option) {
    click("lockButton");
    auto* chooser = device.waitForDialog<ChoiceDialogModel>();
    QVERIFY(chooser);
    snap(QStringLiteral("protection-choice"));
    chooser->choose(option);
    // Option 0 sets no PIN, so only higher options open the PIN dialog, which gets the same PIN as
    // PIN and confirmation.
    if (option > 0) {
      auto* pin = device.waitForDialog<PinDialogModel>();
      QVERIFY(pin);
      pin->submit(QStringLiteral("246810"), QStringLiteral("246810"));
    }
    waitUntilIdle(device);
  }

 private slots:
  void initTestCase() {
    prepareQuickTests();
    // The server runs for the whole test case; its accounts and mails carry over from one test to
    // the next.
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
  }

  void cleanup() {
    // The view goes first, because its screenState points into a device's state.
    m_view.reset();
    m_devices.clear();
  }

  // First start: the sign-in form, the two-line headline, the about button and nothing of an
  // account; Tab goes through the form from top to bottom.
  void firstStartShowsTheSignInForm() {
    SessionDevice& device = newDevice();
    show(device);
    QCOMPARE(textOf("headline"), QStringLiteral("Sua vida digital,\nem boas mãos."));
    QCOMPARE(textOf("subText"),
             QStringLiteral("Entre uma vez e mantenha seu acesso salvo. Você escolhe se quer "
                            "proteger o cofre com PIN ou biometria."));
    // All five must appear; any other visible item named with a Button ending inside the panel
    // would fail this.
    QCOMPARE(panelButtons(), names({"approvalButton", "forgotPasswordButton", "formOfflineButton",
                                    "loginButton", "signupButton"}));
    QCOMPARE(textOf("loginButton"), QStringLiteral("Entrar na conta →"));
    QCOMPARE(textOf("approvalButton"), QStringLiteral("Autorizar por outro aparelho"));
    QCOMPARE(textOf("codeField").isEmpty(), true);
    QCOMPARE(item("codeField")->property("label").toString(),
             QStringLiteral("Código do autenticador, se ativado"));
    QVERIFY(shown("aboutButton"));
    QVERIFY(!shown("accountButton"));
    QVERIFY(!shown("lockButton"));
    QCOMPARE(textOf("footer"), QStringLiteral("Uma plataforma do ecossistema Corvelis"));

    QQuickItem* email = item("emailFieldInput");
    QQuickItem* password = item("loginPasswordFieldInput");
    QQuickItem* code = item("codeFieldInput");
    QList<QQuickItem*> order;
    // Follows the focus chain from the e-mail input to the login button, capped at 40 steps so a
    // chain that never reaches it still ends.
    for (QQuickItem* at = email; at && order.size() < 40; at = at->nextItemInFocusChain()) {
      order.append(at);
      if (at == item("loginButton")) break;
    }
    // Tab goes from field to field: the copy and show/hide buttons inside them are passed by.
    QCOMPARE(order.indexOf(password), 1);
    QVERIFY(order.indexOf(code) > order.indexOf(password));
    QVERIFY(order.contains(item("loginButton")));
    // Every item Tab reaches must have an accessible name; a failure reports its class name.
    for (QQuickItem* focusable : order) {
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(focusable);
      QVERIFY(accessible);
      QVERIFY2(!accessible->text(QAccessible::Name).isEmpty(), focusable->metaObject()->className());
    }
    snap(QStringLiteral("first-start"));
    // At the default window size the whole form fits above the footer, without scrolling.
    QQuickItem* lastButton = item("signupButton");
    // In scene coordinates, the bottom edge of the last button must not lie below the footer's
    // top.
    QVERIFY(lastButton->mapToScene(QPointF(0, lastButton->height())).y() <=
            item("footer")->mapToScene({}).y());

    // The about dialog: its two website links, and Escape closes it.
    click("aboutButton");
    QVERIFY(device.waitForDialog<AboutDialogModel>());
    QTRY_VERIFY(shown("aboutText"));
    snap(QStringLiteral("about"));
    // Both links are clicked while the dialog is open; openedPages records them in that order.
    click("privacyLink");
    click("helpLink");
    QTest::keyClick(m_view.get(), Qt::Key_Escape);
    QTRY_VERIFY(device.state().dialogs()->dialogs().isEmpty());
    QCOMPARE(device.openedPages(), (QList<QUrl>{QUrl(QStringLiteral("https://keldora.test/app/privacidade/")),
                                                QUrl(QStringLiteral("https://keldora.test/app/ajuda/"))}));

    // Sign-up opens a page in the browser. With the browser marked unavailable, the same click
    // leaves an error message instead.
    click("signupButton");
    waitUntilIdle(device);
    QCOMPARE(device.openedPages().last(), QUrl(QStringLiteral("https://keldora.test/app/criar-conta/")));
    device.setBrowserAvailable(false);
    click("signupButton");
    waitUntilIdle(device);
    QCOMPARE(device.state().message(),
             QStringLiteral("Não foi possível abrir o navegador. Tente novamente."));
    QVERIFY(device.state().messageIsError());
  }

  // While busy every button of the panel is disabled and Enter does nothing; afterwards Enter
  // runs the sign-in.
  void busyDisablesThePanelAndIgnoresEnter() {
    SessionDevice& device = newDevice();
    show(device);
    Gate gate;
    // The action waits on the gate, so the state stays busy until the test emits opened.
    QCoro::Task<void> running =
        device.state().run([gate = &gate]() -> QCoro::Task<void> { co_await qCoro(gate, &Gate::opened); });
    QVERIFY(device.state().busy());
    const QStringList buttons = panelButtons();
    QVERIFY(!buttons.isEmpty());
    for (const QString& name : buttons)
      QVERIFY2(!item(name.toUtf8().constData())->isEnabled(), qPrintable(name));
    // The two segment switches are disabled too, though their names do not end in Button and
    // panelButtons() leaves them out.
    QVERIFY(!item("emailSegment")->isEnabled());
    QVERIFY(!item("authenticatorSegment")->isEnabled());

    item("emailFieldInput")->forceActiveFocus();
    // Return while busy must not queue a sign-in: after the run ends, the message is still empty.
    QTest::keyClick(m_view.get(), Qt::Key_Return);
    // The zero-delay timer fires once awaitTask spins the event loop, so the action can finish
    // within its 5-second limit.
    QTimer::singleShot(0, &gate, &Gate::opened);
    awaitTask(std::move(running), 5000);
    QCOMPARE(device.state().message(), QString());

    // Once idle, Return starts a sign-in with empty fields, and the service refuses it.
    QTest::keyClick(m_view.get(), Qt::Key_Return);
    waitUntilIdle(device);
    QCOMPARE(device.state().message(), QStringLiteral("E-mail ou senha de entrada incorretos."));
  }

  // E-mail mode: the code field appears once a code was requested; switching the segment
  // discards the requested code and empties the field.
  void segmentChoiceDiscardsARequestedCode() {
    QVERIFY(!m_server.addAccount(QStringLiteral("codigo@example.com"), kPassword).isEmpty());
    SessionDevice& device = newDevice();
    show(device);
    VaultScreenState& state = device.state();
    // The e-mail segment turns the login button into a code request; the code field stays hidden
    // until a code has been sent.
    click("emailSegment");
    QVERIFY(state.emailCodeMode());
    QVERIFY(!shown("codeField"));
    QCOMPARE(textOf("loginButton"), QStringLiteral("Enviar código por e-mail"));

    state.setEmailField(QStringLiteral("codigo@example.com"));
    state.setLoginPasswordField(kPassword);
    click("loginButton");
    waitUntilIdle(device);
    QVERIFY(state.emailCodeRequested());
    QVERIFY(shown("codeField"));
    QCOMPARE(item("codeField")->property("label").toString(), QStringLiteral("Código recebido por e-mail"));
    QVERIFY(shown("resendCodeButton"));
    QCOMPARE(textOf("loginButton"), QStringLiteral("Entrar na conta →"));
    snap(QStringLiteral("email-code"));

    // Sets the input's text, which the state's codeField follows, so the clearing below can be
    // seen in both places.
    item("codeFieldInput")->setProperty("text", QStringLiteral("123456"));
    QCOMPARE(state.codeField(), QStringLiteral("123456"));
    // Switching to the authenticator segment drops the request and empties the code in both the
    // state and the input, and the label returns to the authenticator wording.
    click("authenticatorSegment");
    QVERIFY(!state.emailCodeRequested());
    QCOMPARE(state.codeField(), QString());
    QCOMPARE(item("codeFieldInput")->property("text").toString(), QString());
    QCOMPARE(item("codeField")->property("label").toString(),
             QStringLiteral("Código do autenticador, se ativado"));
    QVERIFY(!shown("resendCodeButton"));

    // Back on e-mail, the discarded request leaves the code field hidden, so a new code must be
    // requested.
    click("emailSegment");
    QVERIFY(!shown("codeField"));
    QCOMPARE(textOf("loginButton"), QStringLiteral("Enviar código por e-mail"));
  }

  // A sign-in whose vault could not be created on this device (the device store refused the
  // saved access) stays signed in without a key ring; "Criar cofre neste dispositivo" then opens
  // the new vault with the workspace theme, the lock button and the recovery card.
  void signedInWithoutKeyringThenTheOpenVault() {
    QVERIFY(!m_server.addAccount(QStringLiteral("semcofre@example.com"), kPassword).isEmpty());
    SessionDevice& device = newDevice();
    // Makes the local store fail that write with the given reason, so sign-in succeeds without a
    // key ring on this device.
    device.localStore().failOn(MemoryStore::Operation::Write, QStringLiteral("direct_account"),
                               QStringLiteral("store"), QStringLiteral("indisponível"));
    show(device);
    signIn(device, QStringLiteral("semcofre@example.com"));
    VaultScreenState& state = device.state();
    QVERIFY(state.signedIn());
    QVERIFY(!state.hasKeyring());
    QCOMPARE(textOf("headline"), QStringLiteral("Um cofre só seu."));
    QCOMPARE(textOf("subText"), QStringLiteral("Use sua digital, seu rosto ou seu PIN para continuar."));
    QCOMPARE(panelButtons(), names({"createVaultButton", "signOutButton"}));
    QVERIFY(shown("accountButton"));
    QVERIFY(!shown("lockButton"));
    QVERIFY(!shown("aboutButton"));
    // Without a key ring the menu lacks protection, vault-password, devices, import and export,
    // which all appear once the vault is open.
    QCOMPARE(accountEntries(device), names({"updates", "shortcuts", "about", "delete-account", "logout"}));
    snap(QStringLiteral("signed-in-without-keyring"));

    // The failures are lifted first so that creating the vault can write to the store.
    device.localStore().clearFailures();
    click("createVaultButton");
    waitUntilIdle(device);
    QVERIFY2(state.vaultOpen(), qPrintable(state.message()));
    QVERIFY(!shown("signInPanel"));
    QVERIFY(shown("vaultWorkspace"));
    QVERIFY(state.workspace() && !state.workspace()->offline());
    QVERIFY(shown("recoveryCard"));
    QVERIFY(!shown("offlineBanner"));
    QVERIFY(shown("lockButton"));
    QCOMPARE(accountEntries(device), names({"protection", "vault-password", "updates", "devices", "import",
                                            "export", "shortcuts", "about", "delete-account", "logout"}));
    // Direct entry: the lock button offers the protection choice instead of locking.
    QCOMPARE(state.autoLock(), false);
    QCOMPARE(item("lockButton")->property("tip").toString(), QStringLiteral("Configurar bloqueio do cofre"));
    snap(QStringLiteral("vault-open"));
    // Ctrl+L locks only where a protection is set.
    QTest::keyClick(m_view.get(), Qt::Key_L, Qt::ControlModifier);
    QVERIFY(state.vaultOpen());

    // "Atalhos de teclado" lists the keys; Escape closes it.
    state.chooseAccountEntry(QStringLiteral("shortcuts"));
    QVERIFY(device.waitForDialog<KeyboardShortcutsDialogModel>());
    QTRY_VERIFY(shown("keyboardShortcutsBody"));
    // Shortcut rows are named after their key sequence, and Ctrl+Shift+U must be among the ones
    // shown.
    QVERIFY(shown("shortcut_Ctrl+Shift+U"));
    snap(QStringLiteral("keyboard-shortcuts"));
    QTest::keyClick(m_view.get(), Qt::Key_Escape);
    QTRY_VERIFY(device.state().dialogs()->dialogs().isEmpty());

    click("recoveryCard");
    auto* backup = device.waitForDialog<RecoveryBackupDialogModel>();
    QVERIFY(backup);
    snap(QStringLiteral("recovery-backup"));
    // finish(true) closes the backup dialog and leaves no dialog on the host.
    backup->finish(true);
    QTRY_VERIFY(device.state().dialogs()->dialogs().isEmpty());
  }

  // Saved access protected by a PIN: after a restart the saved offer; the offline copy opens
  // with the banner and the offline footer; locked offline, the offline variant; "Usar senha e
  // código de acesso" turns to the form.
  void savedOfferAndOfflineVariants() {
    QVERIFY(!m_server.addAccount(QStringLiteral("salvo@example.com"), kPassword).isEmpty());
    SessionDevice& device = newDevice();
    show(device);
    signIn(device, QStringLiteral("salvo@example.com"));
    QVERIFY(device.state().vaultOpen());
    // Option 1 is a PIN mode, so the vault gets a PIN, auto-lock turns on, and the lock button's
    // tip changes.
    chooseProtection(device, 1);
    QCOMPARE(device.state().message(),
             QStringLiteral("Bloqueio ativado. Seu PIN sempre será uma alternativa."));
    QVERIFY(device.state().autoLock());
    QCOMPARE(item("lockButton")->property("tip").toString(), QStringLiteral("Bloquear cofre"));

    // The view is dropped before the restart, and a new one is shown afterwards, drawing
    // device.state() as it is then.
    m_view.reset();
    device.restart();
    show(device);
    QTRY_VERIFY(device.state().savedOffer());
    QCOMPARE(textOf("headline"), QStringLiteral("Bom ter você de volta."));
    QCOMPARE(panelButtons(), names({"deviceUnlockButton", "forgotPasswordButton", "openOfflineButton",
                                    "signOutButton", "usePasswordButton"}));
    snap(QStringLiteral("saved-offer"));

    click("openOfflineButton");
    auto* pin = device.waitForDialog<PinDialogModel>();
    QVERIFY(pin);
    // Entering an existing PIN needs no confirmation, so the second argument is empty.
    pin->submit(QStringLiteral("246810"), QString());
    waitUntilIdle(device);
    VaultScreenState& state = device.state();
    QVERIFY2(state.vaultOpen() && state.offline(), qPrintable(state.message()));
    QVERIFY(shown("offlineBanner"));
    QVERIFY(textOf("offlineBannerText").startsWith(QStringLiteral("Cópia local · última sincronização em ")));
    QCOMPARE(textOf("footer"), QStringLiteral("Offline · somente leitura"));
    // Compared with the online menu, the offline copy drops vault-password, import and
    // delete-account.
    QCOMPARE(accountEntries(device),
             names({"protection", "updates", "devices", "export", "shortcuts", "about", "logout"}));
    snap(QStringLiteral("offline-open"));

    // Ctrl+L now locks because a protection is set; the locked offline variant offers only
    // unlocking, recovery and signing out.
    QTest::keyClick(m_view.get(), Qt::Key_L, Qt::ControlModifier);
    QVERIFY(!state.vaultOpen());
    QCOMPARE(textOf("headline"), QStringLiteral("Bem-vindo de volta."));
    QCOMPARE(textOf("subText"), QStringLiteral("Seu cofre protegido está disponível mesmo sem conexão."));
    QCOMPARE(panelButtons(), names({"deviceUnlockSignedInButton", "recoverVaultButton", "signOutButton"}));
    QCOMPARE(textOf("recoverVaultButton"), QStringLiteral("Usar senha ou chave de recuperação"));
    snap(QStringLiteral("offline-locked"));

    // Back online through the banner: the offline workspace is replaced by a fresh one.
    click("deviceUnlockSignedInButton");
    pin = device.waitForDialog<PinDialogModel>();
    QVERIFY(pin);
    pin->submit(QStringLiteral("246810"), QString());
    waitUntilIdle(device);
    QVERIFY(state.vaultOpen() && state.offline());
    // A QPointer, so the comparison below still works if the old workspace has been deleted by
    // then; in that case it reads null.
    const QPointer<VaultWorkspace> offlineWorkspace = state.workspace();
    QVERIFY(offlineWorkspace && offlineWorkspace->offline());
    // connectButton asks for the PIN again and reopens the vault online with a different workspace
    // object.
    click("connectButton");
    pin = device.waitForDialog<PinDialogModel>();
    QVERIFY(pin);
    pin->submit(QStringLiteral("246810"), QString());
    waitUntilIdle(device);
    QVERIFY2(state.vaultOpen() && !state.offline(), qPrintable(state.message()));
    QVERIFY(state.workspace() && state.workspace() != offlineWorkspace.data() &&
            !state.workspace()->offline());
    QVERIFY(shown("vaultWorkspace"));
    QCOMPARE(textOf("footer"), QStringLiteral("Uma plataforma do ecossistema Corvelis"));

    // After a second restart the saved offer returns, and usePasswordButton leaves it for the full
    // sign-in form with the first-start headline.
    m_view.reset();
    device.restart();
    show(device);
    QTRY_VERIFY(device.state().savedOffer());
    click("usePasswordButton");
    QVERIFY(shown("signInForm"));
    QCOMPARE(textOf("headline"), QStringLiteral("Sua vida digital,\nem boas mãos."));
  }

  // A second device of the same account holds no key of the vault: it is offered the release.
  void secondDeviceNeedsRelease() {
    QVERIFY(!m_server.addAccount(QStringLiteral("dois@example.com"), kPassword).isEmpty());
    SessionDevice& first = newDevice();
    show(first);
    signIn(first, QStringLiteral("dois@example.com"));
    QVERIFY(first.state().vaultOpen());
    SessionDevice& second = newDevice();
    // Showing the second device replaces the first one's view; the first stays signed in with its
    // vault open.
    show(second);
    signIn(second, QStringLiteral("dois@example.com"));
    QVERIFY(second.state().needsRelease());
    QCOMPARE(textOf("headline"), QStringLiteral("Libere seu cofre neste aparelho."));
    QCOMPARE(textOf("subText"),
             QStringLiteral("Confirme este aparelho uma vez. Depois, seu acesso fica salvo."));
    QCOMPARE(panelButtons(), names({"pairingButton", "recoverVaultButton", "signOutButton"}));
    QCOMPARE(textOf("pairingButton"), QStringLiteral("Autorizar por outro aparelho"));
    QCOMPARE(textOf("recoverVaultButton"), QStringLiteral("Não consigo acessar outro dispositivo"));
    snap(QStringLiteral("needs-release"));

    click("recoverVaultButton");
    auto* recovery = second.waitForDialog<VaultRecoveryDialogModel>();
    QVERIFY(recovery);
    snap(QStringLiteral("vault-recovery"));
    // Dismissing from the model closes the recovery dialog without a choice.
    recovery->dismiss();
    QTRY_VERIFY(second.state().dialogs()->dialogs().isEmpty());
  }

  // Both requesting sides and the approving one: a pending pairing shows its code on the unlock
  // panel, a login approval its code in the notice; the devices dialog of the device whose vault
  // is open lists both with the same codes, and "Autorizar" on the pairing opens the vault of the
  // device that asked.
  void devicesDialogListsTheRequestsOfOtherDevices() {
    const QString email = QStringLiteral("aparelhos@example.com");
    QVERIFY(!m_server.addAccount(email, kPassword).isEmpty());
    SessionDevice& first = newDevice();
    show(first);
    signIn(first, email);
    QVERIFY(first.state().vaultOpen());

    // Nothing waits yet. The keyboard starts on "Fechar"; Escape closes the dialog.
    first.state().chooseAccountEntry(QStringLiteral("devices"));
    QVERIFY(first.waitForDialog<DevicesDialogModel>());
    QTRY_VERIFY(shown("devicesEmpty"));
    QCOMPARE(textOf("devicesDialogText"),
             QStringLiteral("Autorize apenas uma entrada que você iniciou. Confira "
                            "o mesmo código no novo aparelho."));
    QCOMPARE(textOf("devicesEmpty"), QStringLiteral("Nenhum aparelho aguardando."));
    QVERIFY(!item("deviceRequest0"));
    QTRY_VERIFY(item("devicesClose")->hasActiveFocus());
    snap(QStringLiteral("devices-empty"));
    QTest::keyClick(m_view.get(), Qt::Key_Escape);
    QTRY_VERIFY(first.state().dialogs()->dialogs().isEmpty());
    // The first device settles before the other devices join.
    waitUntilIdle(first);

    SessionDevice& second = newDevice();
    show(second);
    signIn(second, email);
    QVERIFY(second.state().needsRelease());
    click("pairingButton");
    waitUntilIdle(second);
    // The code is read from the state, not from the screen, so the screen texts below can be
    // checked against it.
    const QString pairingCode = second.state().devicePairing().pairingCode();
    QVERIFY2(!pairingCode.isEmpty(), qPrintable(second.state().message()));
    QCOMPARE(panelButtons(),
             names({"cancelPairingButton", "pairingButton", "recoverVaultButton", "signOutButton"}));
    QCOMPARE(textOf("pairingButton"), QStringLiteral("Verificar autorização"));
    QVERIFY(shown("pairingText"));
    QAccessibleInterface* pairingText = QAccessible::queryAccessibleInterface(item("pairingText"));
    QVERIFY(pairingText);
    // The accessible name is the plain sentence with the code, while the drawn text is rich text
    // with the code in bold tags.
    QCOMPARE(pairingText->text(QAccessible::Name),
             QStringLiteral("No outro aparelho, abra Minha conta → Dispositivos e aprove o código ") +
                 pairingCode + QStringLiteral(". Este cofre abrirá automaticamente."));
    QVERIFY(textOf("pairingText").contains(QStringLiteral("<b>") + pairingCode + QStringLiteral("</b>")));
    snap(QStringLiteral("pairing-pending"));

    SessionDevice& third = newDevice();
    show(third);
    third.state().setEmailField(email);
    // The third device asks for approval with only an e-mail and no password; the resulting
    // message carries its code.
    click("approvalButton");
    waitUntilIdle(third);
    // The pattern must match the whole message; group 1 takes the code as the run of non-space
    // characters before the final period.
    const QRegularExpressionMatch notice =
        QRegularExpression(QStringLiteral("^No aparelho conectado, abra Dispositivos e confira o código "
                                          "(\\S+)\\. A solicitação vale 5 minutos\\.$"))
            .match(third.state().message());
    QVERIFY2(notice.hasMatch(), qPrintable(third.state().message()));
    const QString approvalCode = notice.captured(1);
    QCOMPARE(textOf("approvalButton"), QStringLiteral("Verificar autorização"));
    QVERIFY(shown("abandonApprovalButton"));
    // The panel is scrolled to its end so the lower controls, the abandon button among them, are
    // in the screenshot.
    scrollPanelToEnd();
    snap(QStringLiteral("login-approval"));

    // Back on the first device's view, its devices dialog lists exactly two requests: index 0 is
    // the pairing and index 1 the approval, both titled with deviceName().
    show(first);
    first.state().chooseAccountEntry(QStringLiteral("devices"));
    QVERIFY(first.waitForDialog<DevicesDialogModel>());
    QTRY_VERIFY(shown("deviceRequest1"));
    QVERIFY(!item("deviceRequest2"));
    QVERIFY(!shown("devicesEmpty"));
    QCOMPARE(textOf("deviceRequestTitle0"), deviceName());
    QCOMPARE(textOf("deviceRequestSubtitle0"), QStringLiteral("Conta e cofre · ") + pairingCode);
    QCOMPARE(textOf("deviceRequestTitle1"), deviceName());
    QCOMPARE(textOf("deviceRequestSubtitle1"), QStringLiteral("Conta e cofre · ") + approvalCode);
    snap(QStringLiteral("devices-requests"));

    // Authorizing the pairing request closes the dialog and leaves a notice that is not marked as
    // an error.
    click("deviceAuthorize0");
    QTRY_VERIFY(first.state().dialogs()->dialogs().isEmpty());
    waitUntilIdle(first);
    QCOMPARE(first.state().message(),
             QStringLiteral("Aparelho autorizado. Conclua a entrada na outra tela."));
    QVERIFY(!first.state().messageIsError());
    // The pairing device's poll picks the approval up.
    QTRY_VERIFY_WITH_TIMEOUT(second.state().vaultOpen(), 15000);
    waitUntilIdle(second);
  }

  // "Cancelar solicitação" stays enabled while an action runs, and drops the pending request.
  void abandoningALoginApprovalWorksWhileBusy() {
    QVERIFY(!m_server.addAccount(QStringLiteral("pedido@example.com"), kPassword).isEmpty());
    SessionDevice& device = newDevice();
    show(device);
    VaultScreenState& state = device.state();
    state.setEmailField(QStringLiteral("pedido@example.com"));
    click("approvalButton");
    waitUntilIdle(device);
    QVERIFY2(shown("abandonApprovalButton"), qPrintable(state.message()));

    Gate gate;
    // While the gate holds the state busy, every panel button except the abandon button must be
    // disabled.
    QCoro::Task<void> running =
        state.run([gate = &gate]() -> QCoro::Task<void> { co_await qCoro(gate, &Gate::opened); });
    QVERIFY(state.busy());
    const QStringList buttons = panelButtons();
    QVERIFY(buttons.contains(QStringLiteral("abandonApprovalButton")));
    for (const QString& name : buttons)
      QVERIFY2(
          item(name.toUtf8().constData())->isEnabled() == (name == QLatin1String("abandonApprovalButton")),
          qPrintable(name));
    scrollPanelToEnd();
    snap(QStringLiteral("login-approval-busy"));

    // Abandoning works during the action: the button hides, and the approval button goes back to
    // its first label before the gate opens.
    click("abandonApprovalButton");
    QVERIFY(!shown("abandonApprovalButton"));
    QCOMPARE(textOf("approvalButton"), QStringLiteral("Autorizar por outro aparelho"));
    QTimer::singleShot(0, &gate, &Gate::opened);
    awaitTask(std::move(running), 5000);
  }

  // The deletion page: the code is asked for first; the fields are checked only when confirming,
  // with no request for a refused pair; a new code replaces the old one; a wrong code keeps the
  // page; the right one deletes the account and the sign-in form returns with the notice.
  void accountDeletionPage() {
    const QString email = QStringLiteral("excluir-tela@example.com");
    QVERIFY(!m_server.addAccount(email, kPassword).isEmpty());
    SessionDevice& device = newDevice();
    show(device);
    signIn(device, email);
    QVERIFY(device.state().vaultOpen());
    QVERIFY(accountEntries(device).contains(QStringLiteral("delete-account")));

    device.state().chooseAccountEntry(QStringLiteral("delete-account"));
    auto* page = device.waitForDialog<AccountDeletionScreenModel>();
    QVERIFY(page);
    QVERIFY(device.state().modalOpen());
    // The first step shows only the send button; the challenge fields appear once the code has
    // been sent.
    QTRY_VERIFY(shown("accountDeletionSubmit"));
    QVERIFY(!shown("accountDeletionChallenge"));
    QCOMPARE(textOf("accountDeletionSubmit"), QStringLiteral("Enviar código de confirmação"));
    snap(QStringLiteral("deletion-start"));

    click("accountDeletionSubmit");
    QTRY_VERIFY(shown("accountDeletionChallenge"));
    QTRY_VERIFY(!page->busy());
    QCOMPARE(textOf("accountDeletionSentTo"),
             QStringLiteral("Código enviado para ") + email + QStringLiteral(". Válido por 10 minutos."));
    QCOMPARE(textOf("accountDeletionSubmit"), QStringLiteral("Excluir permanentemente"));
    // The focus moves to the code input when the challenge appears; on failure the message names
    // what holds the focus instead.
    QTRY_VERIFY2(item("accountDeletionCodeInput")->hasActiveFocus(), qPrintable(focusedItemName()));
    // The server keeps the code it mailed, and the test reads it to type codes later.
    const QString firstCode = m_server.latestCode(email, QStringLiteral("account-deletion"));
    QCOMPARE(firstCode.size(), 6);

    // Refused pairs never reach the service.
    const QString requestsBefore = m_server.log();
    const QList<std::pair<QString, QString>> refused = {{QStringLiteral("12345"), QStringLiteral("EXCLUIR")},
                                                        {firstCode, QStringLiteral("excluir")},
                                                        {firstCode, QStringLiteral("EXCLUIR ")}};
    // Each pair fails one local check. "12345" has five digits, so only the code message shows.
    // "excluir" differs in case and "EXCLUIR " has a trailing space, so only the confirmation
    // message shows: the word is compared exactly, without trimming.
    for (const auto& [code, confirmation] : refused) {
      typeInto("accountDeletionCodeInput", code);
      typeInto("accountDeletionConfirmationInput", confirmation);
      click("accountDeletionSubmit");
      QCOMPARE(page->codeMessage(), code.size() == 6 ? QString() : QStringLiteral("Informe os 6 dígitos."));
      QCOMPARE(page->confirmationMessage(), confirmation == QLatin1String("EXCLUIR")
                                                ? QString()
                                                : QStringLiteral("Digite EXCLUIR para confirmar."));
      QVERIFY(!page->busy());
    }
    QTRY_VERIFY(shown("accountDeletionConfirmationMessage"));
    snap(QStringLiteral("deletion-refused"));
    QCOMPARE(m_server.log(), requestsBefore);

    // A new code replaces the first: only the newest one is accepted from here on.
    click("accountDeletionResend");
    QTRY_VERIFY(!page->busy());
    // Two deletion mails to this address show that the resend went out.
    QTRY_COMPARE(deletionCodesSent(email), 2);
    const QString code = m_server.latestCode(email, QStringLiteral("account-deletion"));
    // 000000 unless that is the newest code, in which case 111111, so the typed code always
    // differs from the newest one.
    typeInto("accountDeletionCodeInput",
             code == QStringLiteral("000000") ? QStringLiteral("111111") : QStringLiteral("000000"));
    typeInto("accountDeletionConfirmationInput", QStringLiteral("EXCLUIR"));
    click("accountDeletionSubmit");
    QTRY_VERIFY(!page->busy());
    // A wrong code shows a general error on the page and leaves the account signed in.
    QCOMPARE(textOf("accountDeletionError"), QStringLiteral("Não foi possível concluir. Tente novamente."));
    QVERIFY(device.state().signedIn());
    snap(QStringLiteral("deletion-wrong-code"));

    // The confirmation field still holds EXCLUIR from before, so only the code is typed again.
    typeInto("accountDeletionCodeInput", code);
    click("accountDeletionSubmit");
    QTRY_VERIFY(device.state().dialogs()->dialogs().isEmpty());
    waitUntilIdle(device);
    QVERIFY(!device.state().signedIn());
    QCOMPARE(device.state().message(), QStringLiteral("Sua conta foi excluída."));
    QVERIFY(shown("signInForm"));
    // Deleting the account also removes the saved access on this device.
    QVERIFY(!device.state().savedAccess());
    snap(QStringLiteral("deletion-done"));
  }

  // "Atualizações" in the title bar while signed out: the dialog drawn from the shell program's
  // status, its failure shown inside it, and "Fechar".
  void updateDialogFromTheTitleBar() {
    SessionDevice& device = newDevice();
    show(device);
    // Answers the updates channel from the shell side: "status" returns the dialog's fields, and
    // any other method returns an OFFLINE error, which the check button below runs into.
    MethodChannel(device.messenger(), QStringLiteral("keldora/updates"), MethodMessenger::Side::Shell)
        .setMethodCallHandler([](const QString& method, const QVariant&, const MethodResult& reply) {
          if (method == QLatin1String("status"))
            reply(MethodReply::success(QVariantMap{
                {QStringLiteral("automatic"), true},
                {QStringLiteral("automaticTitle"), QStringLiteral("Buscar atualizações automaticamente")},
                {QStringLiteral("automaticDescription"),
                 QStringLiteral("Avisar quando houver uma nova versão. Confirme a instalação na janela de "
                                "atualização; o pacote é verificado antes de executar.")},
                {QStringLiteral("version"), QStringLiteral("0.8.2+24")},
                {QStringLiteral("build"), QStringLiteral("24")}}));
          else
            reply(MethodReply::error(QStringLiteral("OFFLINE"), QStringLiteral("sem conexão")));
        });
    QVERIFY(shown("updatesButton"));
    click("updatesButton");
    auto* dialog = device.waitForDialog<UpdateDialogModel>();
    QVERIFY(dialog);
    QTRY_VERIFY(shown("updateVersion"));
    // The line is built from version and build, so "0.8.2+24" and "24" give "Versão 0.8.2+24 ·
    // build 24".
    QCOMPARE(textOf("updateVersion"), QStringLiteral("Versão 0.8.2+24 · build 24"));
    QVERIFY(item("updateAutomatic")->property("checked").toBool());
    // The check button takes the first focus when the dialog opens.
    QTRY_VERIFY2(item("updateCheck")->hasActiveFocus(), qPrintable(focusedItemName()));
    snap(QStringLiteral("update-dialog"));

    click("updateCheck");
    QTRY_VERIFY(shown("updateError"));
    // A failed check shows its error inside the dialog and leaves the check button enabled.
    QVERIFY(item("updateCheck")->isEnabled());
    snap(QStringLiteral("update-dialog-error"));
    click("updateClose");
    QTRY_VERIFY(device.state().dialogs()->dialogs().isEmpty());
  }

  // "Esqueci a senha da conta": the dialog starts from the sign-in e-mail, sends it trimmed, and
  // then shows only the confirmation and "Concluir".
  void accountRecoveryDialog() {
    const QString email = QStringLiteral("recuperar-tela@example.com");
    QVERIFY(!m_server.addAccount(email, kPassword).isEmpty());
    SessionDevice& device = newDevice();
    show(device);
    // Two leading spaces and one trailing space around the address.
    const QString typed = QStringLiteral("  ") + email + QStringLiteral(" ");
    device.state().setEmailField(typed);
    click("forgotPasswordButton");
    auto* dialog = device.waitForDialog<AccountRecoveryDialogModel>();
    QVERIFY(dialog);
    QTRY_VERIFY(shown("accountRecoveryEmail"));
    // The dialog's input starts from the untrimmed sign-in text; the mail's address below shows
    // that the trimming happens when sending.
    QCOMPARE(textOf("accountRecoveryEmailInput"), typed);
    QCOMPARE(textOf("accountRecoveryClose"), QStringLiteral("Cancelar"));
    QVERIFY(shown("accountRecoverySend"));
    QVERIFY(!shown("accountRecoverySent"));
    snap(QStringLiteral("recovery-start"));

    const std::size_t mailsBefore = m_server.outbox().size();
    click("accountRecoverySend");
    QTRY_VERIFY(dialog->sent());
    QTRY_VERIFY(shown("accountRecoverySent"));
    QVERIFY(!shown("accountRecoveryEmail"));
    QVERIFY(!shown("accountRecoverySend"));
    QVERIFY(!shown("accountRecoveryError"));
    QCOMPARE(textOf("accountRecoveryClose"), QStringLiteral("Concluir"));
    const std::vector<Json> outbox = m_server.outbox();
    // Exactly one new mail, sent to the trimmed address with the recovery purpose.
    QCOMPARE(outbox.size(), mailsBefore + 1);
    QVERIFY(outbox.back()["to"] == toUtf8(email));
    QVERIFY(outbox.back()["purpose"] == "account-recovery");
    snap(QStringLiteral("recovery-sent"));

    click("accountRecoveryClose");
    QTRY_VERIFY(device.state().dialogs()->dialogs().isEmpty());
    // Closing the dialog also ends the screen's modal state.
    QVERIFY(!device.state().modalOpen());
  }
};

QTEST_MAIN(ScreensUiTest)
#include "tst_screens_ui.moc"
