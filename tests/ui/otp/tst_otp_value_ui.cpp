/*
 * Drives the OtpValue QML control against a manual clock and checks what it draws: the code and
 * the countdown caption. init() builds a fresh clock, window, engine and item for each test. It
 * then finds the OtpValueModel inside the item and hands it the test clock, so the test moves time
 * with advance(). visibleTexts() gathers the texts every assertion compares, and cleanup()
 * releases the item before the window and engine.
 */
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <memory>

#include "controls/otp_value.h"
#include "manual_clock.h"

void qml_register_types_Keldora();

using namespace kd;

namespace {

// "Hello!" DE AD BE EF; at 1700000000 s the code is 324550 for 10 more seconds, then 367665.
const QString kKey = QStringLiteral("JBFHX9CSUMMI2IFV");
constexpr qint64 kStartMs = 1'700'000'000'000;

// Builds the exact caption for a remaining second count; captionFor(9) is the caption with 9
// seconds left.
QString captionFor(int seconds) {
  return QStringLiteral("Autenticador · renova em %1s").arg(seconds);
}

// Every text drawn by a visible item below `item`.
QStringList visibleTexts(QQuickItem* item) {
  QStringList texts;
  // A hidden item ends the walk, so nothing below it is counted.
  if (!item->isVisible()) return texts;
  const QVariant text = item->property("text");
  // Items without a text property, or with an empty text, add nothing to the list.
  if (text.isValid() && !text.toString().isEmpty()) texts << text.toString();
  for (QQuickItem* child : item->childItems()) texts << visibleTexts(child);
  return texts;
}

}  // namespace

class OtpValueUiTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { qml_register_types_Keldora(); }

  void init() {
    m_clock = std::make_unique<test::ManualClock>(kStartMs);
    m_window = std::make_unique<QQuickWindow>();
    m_window->resize(420, 120);
    m_engine = std::make_unique<QQmlEngine>();
    QQmlComponent component(m_engine.get(), QUrl(QStringLiteral("qrc:/Keldora/OtpValue.qml")));
    QVERIFY2(component.isReady(), qPrintable(component.errorString()));
    m_item.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(
        {{QStringLiteral("keyText"), kKey}, {QStringLiteral("width"), 400}})));
    QVERIFY(m_item);
    m_item->setParentItem(m_window->contentItem());
    m_model = m_item->findChild<OtpValueModel*>();
    QVERIFY(m_model);
    // The model keeps a reference to the clock, which must outlive the item; it does, because
    // cleanup() drops the item first and init() replaces the clock only afterwards.
    m_model->setClock(*m_clock);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
  }

  void cleanup() {
    m_item.reset();
    m_window.reset();
    m_engine.reset();
  }

  void captionCountsDownAndCodeChangesAtThePeriodBoundary() {
    // QTRY_ waits for the first tick; ten seconds are left at the start, so the first caption
    // reads 10.
    QTRY_VERIFY(visibleTexts(m_item.get()).contains(captionFor(10)));
    QVERIFY(visibleTexts(m_item.get()).contains(QStringLiteral("324550")));

    m_clock->advance(1000);
    QTRY_VERIFY(visibleTexts(m_item.get()).contains(captionFor(9)));
    m_clock->advance(8000);
    QTRY_VERIFY(visibleTexts(m_item.get()).contains(captionFor(1)));
    QVERIFY(visibleTexts(m_item.get()).contains(QStringLiteral("324550")));

    m_clock->advance(1000);
    // Advancing 1 + 8 + 1 = 10 seconds reaches the period boundary: the caption restarts at 30 and
    // only the next code is drawn.
    QTRY_VERIFY(visibleTexts(m_item.get()).contains(captionFor(30)));
    QVERIFY(visibleTexts(m_item.get()).contains(QStringLiteral("367665")));
    QVERIFY(!visibleTexts(m_item.get()).contains(QStringLiteral("324550")));
  }

  void invalidKeyShowsOneSentence() {
    // An otpauth URI of the hotp kind is refused as a key, and the control then draws that one
    // sentence alone, with no code and no caption.
    m_item->setProperty("keyText", QStringLiteral("otpauth://hotp/x?secret=JBFHX9CSUMMI2IFV"));
    QTRY_COMPARE(visibleTexts(m_item.get()),
                 QStringList{QStringLiteral("Chave do autenticador inválida. Edite este acesso.")});
  }

  void timerStopsWhenHiddenAndWithTheElement() {
    // One pending timer while the item is visible; hiding it drops the timer, showing it again
    // restarts it, and destroying the item leaves none.
    QCOMPARE(m_clock->pending(), 1);
    m_item->setVisible(false);
    QCOMPARE(m_clock->pending(), 0);
    m_item->setVisible(true);
    QCOMPARE(m_clock->pending(), 1);
    m_item.reset();
    QCOMPARE(m_clock->pending(), 0);
  }

 private:
  std::unique_ptr<test::ManualClock> m_clock;
  std::unique_ptr<QQuickWindow> m_window;
  std::unique_ptr<QQmlEngine> m_engine;
  std::unique_ptr<QQuickItem> m_item;
  OtpValueModel* m_model = nullptr;
};

QTEST_MAIN(OtpValueUiTest)
#include "tst_otp_value_ui.moc"
