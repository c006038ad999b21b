#include <sodium.h>
#include <QCoroSignal>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "await_task.h"
#include "controls/confirm_dialog.h"
#include "core/failures.h"
#include "crypto/vault_crypto.h"
#include "manual_clock.h"
#include "offline_session.h"
#include "quick_find.h"
#include "session/vault_screen_state.h"

void qml_register_types_Keldora();

using namespace kd;

// Lets a test decide when a running action ends.
class Gate : public QObject {
  Q_OBJECT
 signals:
  void opened();
};

// The root screen drawn from the session controller: its notice, its busy bar and its dialogs.
class VaultScreenUiTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(sodium_init() >= 0);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    qml_register_types_Keldora();
  }

  void init() {
    m_crypto = std::make_unique<VaultCrypto>();
    m_state = std::make_unique<VaultScreenState>(
        *m_crypto, test::offlineSessionEnvironment(m_directory.path()), m_clock);
    m_view = std::make_unique<QQuickView>();
    m_view->setInitialProperties({{QStringLiteral("screenState"), QVariant::fromValue(m_state.get())}});
    m_view->setResizeMode(QQuickView::SizeRootObjectToView);
    m_view->setSource(QUrl(QStringLiteral("qrc:/Keldora/VaultScreen.qml")));
    QCOMPARE(m_view->status(), QQuickView::Ready);
    m_view->resize(1000, 700);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    m_state->start();
  }

  void cleanup() {
    m_view.reset();
    m_state.reset();
    m_crypto.reset();
  }

  void failedActionShowsBusyBarThenErrorNotice() {
    QQuickItem* busyBar = item(QStringLiteral("busyBar"));
    QVERIFY(!busyBar->isVisible());
    Gate gate;
    QCoro::Task<void> running = m_state->run([gate = &gate]() -> QCoro::Task<void> {
      co_await qCoro(gate, &Gate::opened);
      throw FormatFailure(QStringLiteral("Confira o e-mail informado."));
    });
    QVERIFY(busyBar->isVisible());
    QVERIFY(!item(QStringLiteral("noticeCard"), false));

    QTimer::singleShot(0, &gate, &Gate::opened);
    test::awaitTask(std::move(running), 5000);
    QVERIFY(!busyBar->isVisible());
    QQuickItem* card = item(QStringLiteral("noticeCard"));
    QCOMPARE(card->property("text").toString(), QStringLiteral("Confira o e-mail informado."));
    QCOMPARE(card->property("error").toBool(), true);
  }

  void dialogsOfTheControllerAppearAboveTheScreen() {
    ConfirmDialogModel question(QStringLiteral("Sair desta conta?"), QStringLiteral("Texto."),
                                QStringLiteral("Cancelar"), QStringLiteral("Sair e trocar de conta"));
    QCoro::Task<QVariant> shown = m_state->dialogs()->show(&question);
    QObject* dialog = nullptr;
    QTRY_VERIFY((dialog = m_view->rootObject()->findChild<QObject*>(QStringLiteral("confirmDialog"))));
    QTRY_VERIFY(dialog->property("opened").toBool());
    QVERIFY(m_state->modalOpen());
    m_state->lock();
    QCOMPARE(test::awaitTask(std::move(shown), 5000), QVariant());
    QTRY_VERIFY(!m_view->rootObject()->findChild<QObject*>(QStringLiteral("confirmDialog")));
  }

 private:
  QQuickItem* item(const QString& name, bool required = true) const {
    QQuickItem* found = test::findItem(m_view->contentItem(), name);
    if (required && !found) qWarning("no item named %s", qPrintable(name));
    return found;
  }

  QTemporaryDir m_directory;
  test::ManualClock m_clock;
  std::unique_ptr<VaultCrypto> m_crypto;
  std::unique_ptr<VaultScreenState> m_state;
  std::unique_ptr<QQuickView> m_view;
};

QTEST_MAIN(VaultScreenUiTest)
#include "tst_vault_screen_ui.moc"
