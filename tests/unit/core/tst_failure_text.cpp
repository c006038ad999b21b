/*
 * Checks how a failure, passed as a std::exception_ptr, is turned into the sentence shown to the
 * user. Crypto, platform, state, timeout and connection failures map to fixed sentences. A format
 * failure shows its own text. Unknown types fall back to a default sentence. A general failure's
 * text is shown only when it is still non-empty, at most 300 UTF-16 code units and free of
 * technical markers after the first prefix is removed and blanks are trimmed; otherwise the
 * default is used. Rows wrap a thrown value in an exception_ptr, so any type, even an int, can be
 * fed in.
 */
#include <QTest>
#include <stdexcept>

#include "core/failure_text.h"
#include "core/failures.h"

using namespace kd;

namespace {

// These are the expected sentences, one for each failure kind that maps to a fixed text. kDefault
// is the fallback for anything unknown or unfit to show.
const QString kDefault =
    QStringLiteral("Não foi possível concluir esta ação. Tente novamente. Se continuar, fale com o suporte.");
const QString kCrypto = QStringLiteral("Não foi possível abrir o cofre. Confira a chave de acesso.");
const QString kPlatform = QStringLiteral(
    "O sistema não autorizou o acesso protegido. Confirme o bloqueio do dispositivo e tente novamente.");
const QString kState = QStringLiteral(
    "Sua sessão precisa ser renovada. Use a senha de entrada e o autenticador para continuar.");
const QString kTimeout =
    QStringLiteral("A conexão demorou mais que o esperado. Tente novamente em instantes.");
const QString kConnection =
    QStringLiteral("Não conseguimos conectar agora. Confira sua internet ou use a cópia offline do cofre.");

// make_exception_ptr captures a copy of the value as if it had been thrown, so each row holds a
// failure that the code under test can rethrow and inspect.
template <typename F>
std::exception_ptr raised(F failure) {
  return std::make_exception_ptr(failure);
}

}  // namespace

// Needed so that std::exception_ptr can serve as a QTest column type.
Q_DECLARE_METATYPE(std::exception_ptr)

class FailureTextTest : public QObject {
  Q_OBJECT

 private slots:
  void actionFailureText_data() {
    QTest::addColumn<std::exception_ptr>("failure");
    QTest::addColumn<QString>("expected");
    const QString accented = QStringLiteral("é");                 // one UTF-16 code unit
    const QString outsideBmp = QString::fromUcs4(U"\U0001F512");  // two UTF-16 code units

    // These kinds map to their fixed sentence whatever text they carry. The timeout row uses a
    // text that would pass on its own, to prove that the text is ignored.
    QTest::newRow("crypto") << raised(CryptoFailure(QStringLiteral("decrypt failed"))) << kCrypto;
    // A format failure's text is shown as it is, bypassing the technical-marker filter that would
    // otherwise refuse the link.
    QTest::newRow("format shown unchanged, even technical")
        << raised(FormatFailure(QStringLiteral("Veja https://x"))) << QStringLiteral("Veja https://x");
    QTest::newRow("platform") << raised(PlatformFailure(QStringLiteral("E1"), QStringLiteral("d")))
                              << kPlatform;
    QTest::newRow("state") << raised(StateFailure(QStringLiteral("SESSION_EXPIRED"))) << kState;
    QTest::newRow("timeout whose text would pass")
        << raised(TimeoutFailure(QStringLiteral("Uma frase boa."))) << kTimeout;
    QTest::newRow("connection") << raised(ConnectionFailure(QStringLiteral("refused"))) << kConnection;
    // A TypeFailure, a standard library exception and a thrown int all fall back to the default
    // sentence.
    QTest::newRow("type failure") << raised(TypeFailure(QStringLiteral("Uma frase boa."))) << kDefault;
    QTest::newRow("std exception") << raised(std::out_of_range("index")) << kDefault;
    QTest::newRow("not an exception") << std::make_exception_ptr(42) << kDefault;
    QTest::newRow("service message") << raised(GeneralFailure(QStringLiteral("Código inválido.")))
                                     << QStringLiteral("Código inválido.");
    QTest::newRow("prefix removed and trimmed")
        << raised(GeneralFailure(QStringLiteral("  Exception: Código expirado.  ")))
        << QStringLiteral("Código expirado.");
    // The first "Exception: " is removed wherever it appears. Here it goes together with its
    // trailing space, turning "Falhou Exception: agora" into "Falhou agora".
    QTest::newRow("prefix removed in the middle")
        << raised(GeneralFailure(QStringLiteral("Falhou Exception: agora")))
        << QStringLiteral("Falhou agora");
    // With two prefixes only the first is removed, so the text keeps "Exception: x".
    QTest::newRow("only the first prefix removed")
        << raised(GeneralFailure(QStringLiteral("Exception: Exception: x")))
        << QStringLiteral("Exception: x");
    // Empty, whitespace-only and prefix-only texts leave nothing to show, so each falls back to
    // the default.
    QTest::newRow("empty") << raised(GeneralFailure(QString())) << kDefault;
    QTest::newRow("blank") << raised(GeneralFailure(QStringLiteral(" \t\n "))) << kDefault;
    QTest::newRow("prefix only") << raised(GeneralFailure(QStringLiteral("Exception: "))) << kDefault;
    // The limit counts UTF-16 code units, not characters. 300 of the one-unit character pass and
    // 301 fail; 150 characters beyond the BMP make 300 units and pass, while 151 make 302 and
    // fail.
    QTest::newRow("300 accented code units")
        << raised(GeneralFailure(accented.repeated(300))) << accented.repeated(300);
    QTest::newRow("301 code units") << raised(GeneralFailure(accented.repeated(301))) << kDefault;
    QTest::newRow("150 characters outside the BMP = 300 units")
        << raised(GeneralFailure(outsideBmp.repeated(150))) << outsideBmp.repeated(150);
    QTest::newRow("151 characters outside the BMP = 302 units")
        << raised(GeneralFailure(outsideBmp.repeated(151))) << kDefault;
    // Two leading spaces plus 300 units would be 302 before trimming. The row is accepted, so
    // length is measured after trimming.
    QTest::newRow("300 after trimming")
        << raised(GeneralFailure(QStringLiteral("  ") + accented.repeated(300))) << accented.repeated(300);

    // Each marker appears in more than one letter case, pinning that the match ignores case. Any
    // of them turns an otherwise fine text into the default sentence.
    const QStringList technical = {
        QStringLiteral("veja https://exemplo"), QStringLiteral("veja HTTP://exemplo"),
        QStringLiteral("veja Https://exemplo"), QStringLiteral("at StackTrace"),
        QStringLiteral("stacktrace:"),          QStringLiteral("STACKTRACE"),
        QStringLiteral("NullPointer here"),     QStringLiteral("nullpointer"),
        QStringLiteral("SQLSTATE[23000]"),      QStringLiteral("sqlstate"),
        QStringLiteral("<html><body>"),         QStringLiteral("<HTML>"),
        QStringLiteral("PlatformException(x)"), QStringLiteral("platformexception"),
    };
    // The text is appended to each row name so that every technical row gets a distinct name.
    for (const QString& text : technical)
      QTest::newRow(qPrintable(QStringLiteral("technical: ") + text))
          << raised(GeneralFailure(text)) << kDefault;
  }

  // The row's exception_ptr goes straight to kd::actionFailureText. The name is qualified so it is
  // not taken for this slot of the same name.
  void actionFailureText() {
    QFETCH(std::exception_ptr, failure);
    QFETCH(QString, expected);
    QCOMPARE(kd::actionFailureText(failure), expected);
  }

  // friendlyFailure alone never applies the action rules: a platform failure's text form is
  // technical, a format failure's sentence passes as any other text.
  void friendlyFailureWithoutActionRules() {
    QCOMPARE(friendlyFailure(raised(PlatformFailure(QStringLiteral("E"), QStringLiteral("d")))), kDefault);
    QCOMPARE(friendlyFailure(raised(FormatFailure(QStringLiteral("Campo obrigatório.")))),
             QStringLiteral("Campo obrigatório."));
  }
};

QTEST_GUILESS_MAIN(FailureTextTest)
#include "tst_failure_text.moc"
