/*
 * Exercises NoticeLayerModel, which decides whether a notice text is shown and hides it by a timer
 * on a ManualClock. Its inputs are the text, an error flag and whether accessible navigation is
 * on. Only an information notice without accessible navigation hides itself, after
 * kInformationDismissMs. dismiss hides any notice until the text or flag changes. init gives each
 * test a fresh clock and model.
 */
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "controls/notice_layer_model.h"
#include "manual_clock.h"

using kd::NoticeLayerModel;
using kd::test::ManualClock;

class NoticeLayerModelTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    // The model goes before its clock is replaced, because destroying it cancels its timer on that
    // clock.
    m_model.reset();
    m_clock = std::make_unique<ManualClock>();
    m_model = std::make_unique<NoticeLayerModel>(*m_clock);
    // Pins accessible navigation off so every test starts from the same state.
    m_model->setAccessibleNavigation(false);
  }

  void emptyTextShowsNothingAndStartsNoTimer() {
    // An empty text is not shown under either flag value and starts no timer.
    m_model->setError(true);
    m_model->setText(QString());
    QVERIFY(!m_model->shown());
    m_model->setError(false);
    QVERIFY(!m_model->shown());
    QCOMPARE(m_clock->pending(), 0);
  }

  void dismissalByKind_data() {
    QTest::addColumn<bool>("error");
    QTest::addColumn<bool>("accessibleNavigation");
    QTest::addColumn<bool>("hiddenByTime");
    QTest::newRow("information") << false << false << true;
    QTest::newRow("error") << true << false << false;
    QTest::newRow("information with accessible navigation") << false << true << false;
    QTest::newRow("error with accessible navigation") << true << true << false;
  }

  void dismissalByKind() {
    QFETCH(bool, error);
    QFETCH(bool, accessibleNavigation);
    QFETCH(bool, hiddenByTime);
    m_model->setAccessibleNavigation(accessibleNavigation);
    m_model->setError(error);
    m_model->setText(QStringLiteral("Aguardando autorização no outro aparelho."));
    QVERIFY(m_model->shown());
    // Only information without accessible navigation gets a timer; errors and accessible
    // navigation keep the notice until it is dismissed.
    QCOMPARE(m_clock->pending(), hiddenByTime ? 1 : 0);

    // One millisecond short, the notice is still shown; at the exact period it hides if timed, and
    // an hour later nothing has changed either way.
    m_clock->advance(NoticeLayerModel::kInformationDismissMs - 1);
    QVERIFY(m_model->shown());
    m_clock->advance(1);
    QCOMPARE(m_model->shown(), !hiddenByTime);
    m_clock->advance(3'600'000);
    QCOMPARE(m_model->shown(), !hiddenByTime);
    // Dismissing never touches the owner's text.
    QCOMPARE(m_model->text(), QStringLiteral("Aguardando autorização no outro aparelho."));
  }

  void newTextRestartsTheEightSeconds() {
    m_model->setText(QStringLiteral("Primeiro aviso."));
    m_clock->advance(6000);
    // New text 6 s in replaces the timer rather than adding one, so the hide comes a full period
    // after the second text.
    m_model->setText(QStringLiteral("Segundo aviso."));
    QCOMPARE(m_clock->pending(), 1);
    m_clock->advance(NoticeLayerModel::kInformationDismissMs - 1);
    QVERIFY(m_model->shown());
    m_clock->advance(1);
    QVERIFY(!m_model->shown());
    // Hiding by time leaves no timer behind.
    QCOMPARE(m_clock->pending(), 0);
  }

  void accessibleNavigationChangesRerunTheSchedule() {
    m_model->setText(QStringLiteral("Cofre sincronizado."));
    m_clock->advance(5000);
    // Turning navigation on cancels the running timer, so a minute passes with the notice still
    // shown.
    m_model->setAccessibleNavigation(true);
    QCOMPARE(m_clock->pending(), 0);
    m_clock->advance(60'000);
    QVERIFY(m_model->shown());

    // Navigation ends: a fresh eight seconds from then.
    m_model->setAccessibleNavigation(false);
    m_clock->advance(NoticeLayerModel::kInformationDismissMs - 1);
    QVERIFY(m_model->shown());
    m_clock->advance(1);
    QVERIFY(!m_model->shown());
  }

  void closedNoticeStaysClosedUntilTextOrFlagChanges() {
    QSignalSpy shownChanges(m_model.get(), &NoticeLayerModel::shownChanged);
    m_model->setError(true);
    m_model->setText(QStringLiteral("Falha de conexão."));
    m_model->dismiss();
    QVERIFY(!m_model->shown());

    // A rebuild with the same inputs changes nothing.
    m_model->setText(QStringLiteral("Falha de conexão."));
    m_model->setError(true);
    // Even an explicit scheduleDismissal starts nothing while the notice is closed.
    m_model->scheduleDismissal();
    QVERIFY(!m_model->shown());
    QCOMPARE(m_clock->pending(), 0);

    // Changing only the flag brings it back, now as information with its timer.
    m_model->setError(false);
    QVERIFY(m_model->shown());
    QCOMPARE(m_clock->pending(), 1);
    // Shown by setText, hidden by dismiss and shown by the flag change; repeating the same text
    // and flag emitted nothing.
    QCOMPARE(shownChanges.count(), 3);
  }

  void theSameFailureAfterANewActionShowsAgain() {
    const QString failure = QStringLiteral("Não foi possível abrir o cofre. Confira a chave de acesso.");
    m_model->setError(true);
    m_model->setText(failure);
    m_model->dismiss();
    // A new action clears the notice, then fails with the same sentence.
    m_model->setText(QString());
    m_model->setError(false);
    QVERIFY(!m_model->shown());
    m_model->setError(true);
    m_model->setText(failure);
    QVERIFY(m_model->shown());
  }

  void dismissCancelsThePendingTimer() {
    m_model->setText(QStringLiteral("Cofre sincronizado."));
    m_model->dismiss();
    QVERIFY(!m_model->shown());
    QCOMPARE(m_clock->pending(), 0);
  }

  void removingTheLayerCancelsItsTimer() {
    m_model->setText(QStringLiteral("Cofre sincronizado."));
    QCOMPARE(m_clock->pending(), 1);
    m_model.reset();
    // Advancing past the due time after destruction must not reach the destroyed model.
    QCOMPARE(m_clock->pending(), 0);
    m_clock->advance(NoticeLayerModel::kInformationDismissMs);
  }

 private:
  // Declared before m_model so it is destroyed after it, since the model's destructor still uses
  // the clock.
  std::unique_ptr<ManualClock> m_clock;
  std::unique_ptr<NoticeLayerModel> m_model;
};

QTEST_MAIN(NoticeLayerModelTest)
#include "tst_notice_layer_model.moc"
