#include <sodium.h>

#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

#include "main.h"
#include "quick_find.h"
#include "self_test.h"

using namespace kd;

class SelfTestTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY(sodium_init() >= 0); }

  // Every published answer matches on this build: the app starts.
  void everyCheckMatches() { QCOMPARE(failedSelfChecks(), QStringList()); }

  // A start that fails shows why in the window.
  void startFailureShowsTheReason() {
    QQuickView view;
    showStartFailure(view, QStringLiteral("a verificação da criptografia falhou (HMAC)"));
    QCOMPARE(view.status(), QQuickView::Ready);
    QQuickItem* reason = test::findItem(view.rootObject(), QStringLiteral("startFailureReason"));
    QVERIFY(reason);
    QCOMPARE(reason->property("text").toString(),
             QStringLiteral("Motivo: a verificação da criptografia falhou (HMAC)."));
  }
};

QTEST_MAIN(SelfTestTest)
#include "tst_self_test.moc"
