/*
 * Drives ApiClient against a TlsPeer on loopback, which records each raw request and plays back a
 * configured reply, and checks two things: what the client sends and how it turns each reply into
 * an outcome. init() gives every test function a new data directory, installation identifier and
 * peer. client() then builds one ApiClient per test with that test's time and size limits and a
 * token read from m_token, and cleanup() drops both. Certificates come from the openssl tool once
 * for the whole run and are shared by every peer. Outcomes are compared as text, such as "value
 * {...}", "general <message>", "state SESSION_EXPIRED", "connection", "timeout", "format ..." or
 * "type".
 */
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "api_outcome.h"
#include "await_task.h"
#include "core/failures.h"
#include "net/api_client.h"
#include "storage/installation_id.h"
#include "tls_peer.h"

using namespace kd;
using namespace kd::test;
using namespace std::chrono_literals;

namespace {

using Header = std::pair<QByteArray, QByteArray>;

// The request line of a raw request.
QByteArray requestLine(const QByteArray& request) {
  // The request line ends at the first CRLF, e.g. "GET /api/v1/x HTTP/1.1".
  return request.left(request.indexOf("\r\n"));
}

// The headers of a raw request in the order they arrived, optionally only those named.
QList<Header> headersOf(const QByteArray& request, const QList<QByteArray>& only = {}) {
  // Collects headers in arrival order so that tests can check both order and duplicates.
  QList<Header> headers;
  // The head ends at the blank line; what follows it is the body and is never parsed as headers.
  const QByteArray head = request.left(request.indexOf("\r\n\r\n"));
  // Splitting on '\n' leaves a trailing '\r' on each line; trimmed() removes it along with the
  // spaces around the colon.
  const QList<QByteArray> lines = head.split('\n');
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const qsizetype colon = lines[i].indexOf(':');
    // "Authorization: Bearer t\r" becomes {"Authorization", "Bearer t"}; the name keeps the case
    // it arrived in.
    const Header header{lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()};
    // Names are matched case-insensitively, so a filter of "X-Client-Type" also returns a header
    // sent as "x-client-type", spelled as it arrived.
    const bool wanted = only.isEmpty() || std::any_of(only.begin(), only.end(), [&](const QByteArray& name) {
                          return name.compare(header.first, Qt::CaseInsensitive) == 0;
                        });
    if (wanted) headers.append(header);
  }
  return headers;
}

QByteArray bodyOf(const QByteArray& request) {
  // The +4 skips the CRLFCRLF that separates head and body.
  return request.mid(request.indexOf("\r\n\r\n") + 4);
}

// Long past any limit of a test: the peer's "never".
constexpr int kNeverMs = 600000;
// A reply size cap small enough to pass quickly.
constexpr qint64 kTestCap = 64 * 1024;

// The headers the client itself sets; filtering on them leaves out anything else on the request,
// such as the Host header HTTP/1.1 requires.
const QList<QByteArray> kOurHeaders{"Content-Type", "X-Client-Type", "X-KD-Installation", "Authorization",
                                    "Idempotency-Key"};

}  // namespace

class ApiTransportTest : public QObject {
  Q_OBJECT

 private slots:
  // The certificates outlive every test function; each new TlsPeer is built from them.
  void initTestCase() {
    m_certificates = std::make_unique<TestCertificates>();
    QVERIFY2(m_certificates->isValid(), "the openssl tool could not make the test certificates");
  }

  // A new directory per test means no installation identifier is stored yet, which
  // firstRequestsShareOneIdentifier depends on; a new peer means requests() starts empty.
  void init() {
    m_files = std::make_unique<QTemporaryDir>();
    m_installationId = std::make_unique<InstallationId>(m_files->path());
    m_peer = std::make_unique<TlsPeer>(*m_certificates);
    QVERIFY(m_peer->isListening());
    m_token.clear();
  }

  // Dropping the client each time lets the next test's first client() call choose new time and
  // size limits.
  void cleanup() {
    m_client.reset();
    m_peer.reset();
  }

  void replies_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("outcome");

    // The head is built from body.size(), so its declared length always matches the body that the
    // row sends.
    const auto row = [](const char* name, const char* path, int status, const QByteArray& type,
                        const QByteArray& body, const QString& outcome, const QByteArray& extra = {}) {
      QTest::newRow(name) << QString::fromLatin1(path) << replyHead(status, type, body.size(), extra) << body
                          << outcome;
    };
    const QByteArray json = "application/json";
    const QString notJson = QStringLiteral("format O conteúdo recebido não é um JSON válido.");
    const QString connectionFailed = QStringLiteral("general Falha de conexão.");

    row("object", "/vault/keys", 200, json, R"({"keyring":null})",
        QStringLiteral(R"(value {"keyring":null})"));
    // The UTF-8 bytes of "ação"; with no charset named, JSON is decoded as UTF-8.
    row("JSON without charset is UTF-8", "/x", 200, json, "{\"nome\":\"a\xc3\xa7\xc3\xa3o\"}",
        QStringLiteral(R"(value {"nome":"ação"})"));
    row("quoted charset", "/x", 200, "application/json; charset=\"UTF-8\"",
        "{\"nome\":\"a\xc3\xa7\xc3\xa3o\"}", QStringLiteral(R"(value {"nome":"ação"})"));
    // The same word in single ISO-8859-1 bytes; a named charset overrides the UTF-8 default.
    row("named ISO-8859-1", "/x", 200, "application/json; charset=iso-8859-1", "{\"nome\":\"a\xe7\xe3o\"}",
        QStringLiteral(R"(value {"nome":"ação"})"));
    row("other type without charset is ISO-8859-1", "/x", 200, "text/plain", "{\"nome\":\"a\xe7\xe3o\"}",
        QStringLiteral(R"(value {"nome":"ação"})"));
    row("no type is ISO-8859-1", "/x", 200, QByteArray(), "{\"nome\":\"a\xe7\xe3o\"}",
        QStringLiteral(R"(value {"nome":"ação"})"));
    // A u"" literal holds UTF-16 code units in host byte order, which is little-endian on the
    // usual hosts: 9 units at 2 bytes each give 18 bytes, leaving out the terminating null.
    row("named UTF-16LE", "/x", 200, "application/json;charset=utf-16le",
        QByteArray(reinterpret_cast<const char*>(u"{\"n\":\"ç\"}"), 18),
        QStringLiteral(R"(value {"n":"ç"})"));
    // The ISO-8859-1 bytes under a JSON type with no charset are read as UTF-8, fail to decode,
    // and give the format outcome.
    row("ill-formed UTF-8", "/x", 200, json, "{\"nome\":\"a\xe7\xe3o\"}", notJson);
    row("500 with HTML", "/vault/keys", 500, "text/html", "<html><body>Erro interno</body></html>", notJson);
    row("401 with HTML outside auth", "/vault/keys", 401, "text/html", "<html>Unauthorized</html>", notJson);
    // An empty body is a format failure on every status, 204 included.
    row("empty body on 200", "/x", 200, json, "", notJson);
    row("empty body on 204", "/x", 204, json, "", notJson);
    row("empty body on 500", "/x", 500, json, "", notJson);
    // Well-formed JSON that is not an object gives "type", whatever the status.
    row("array", "/x", 200, json, "[1,2]", QStringLiteral("type"));
    row("text", "/x", 200, json, "\"ok\"", QStringLiteral("type"));
    row("array on 500", "/x", 500, json, "[]", QStringLiteral("type"));
    // A 500 whose body carries error.message shows that message instead of the format outcome.
    row("500 with the service's message", "/vault/items", 500, json,
        R"({"error":{"message":"Serviço em manutenção.","code":"x"}})",
        QStringLiteral("general Serviço em manutenção."));
    // An error status without an object "error" holding a text "message" falls back to the generic
    // connection message.
    row("404 without error", "/x", 404, json, "{}", connectionFailed);
    row("400 error not an object", "/x", 400, json, R"({"error":"bad"})", connectionFailed);
    row("400 message not text", "/x", 400, json, R"({"error":{"message":5}})", connectionFailed);
    // A 401 under "/auth/" shows the service's message; with no message it falls back like any
    // other status.
    row("401 on sign-in shows the service's message", "/auth/login", 401, json,
        R"({"error":{"message":"E-mail ou senha incorretos."}})",
        QStringLiteral("general E-mail ou senha incorretos."));
    row("401 on sign-in without message", "/auth/login", 401, json, "{}", connectionFailed);
    // A 401 anywhere else expires the session and ignores the message; "/authority" shows that
    // matching auth paths needs the slash after "auth".
    row("401 outside auth", "/vault/keys", 401, json, R"({"error":{"message":"Token expirado."}})",
        QStringLiteral("state SESSION_EXPIRED"));
    row("401 on a path that only starts like auth", "/authority", 401, json, "{}",
        QStringLiteral("state SESSION_EXPIRED"));
    // Only 401 expires the session; a 403 shows its message.
    row("403 outside auth", "/vault/keys", 403, json, R"({"error":{"message":"Sem permissão."}})",
        QStringLiteral("general Sem permissão."));
    row("400 with the service's message", "/x", 400, json, R"({"error":{"message":"Pedido inválido."}})",
        QStringLiteral("general Pedido inválido."));
    row("407 from the service itself", "/x", 407, json, R"({"error":{"message":"Recusado."}})",
        QStringLiteral("general Recusado."));
    // Redirects come back as ordinary replies: replies() checks that exactly one request reached
    // the peer, so the Location was never followed.
    row("302 is returned, not followed", "/vault/keys", 302, json, R"({"moved":true})",
        QStringLiteral(R"(value {"moved":true})"), "Location: /api/v1/elsewhere\r\n");
    row("301 to another origin is returned", "/vault/keys", 301, json, R"({"moved":true})",
        QStringLiteral(R"(value {"moved":true})"), "Location: https://127.0.0.1:1/api/v1/vault/keys\r\n");
  }

  void replies() {
    QFETCH(QString, path);
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, body);
    QFETCH(QString, outcome);
    // The brace form fills only head and body, so the peer answers at once and in full.
    m_peer->setAnswer({head, body});
    QCOMPARE(outcomeOf(client().api(path)), outcome);
    QCOMPARE(m_peer->requests().size(), 1);
  }

  void requestWithoutToken() {
    answerOk();
    QCOMPARE(outcomeOf(client().api(QStringLiteral("/sync/changes?cursor=5"))), QStringLiteral("value {}"));
    QCOMPARE(m_peer->requests().size(), 1);
    const QByteArray request = m_peer->requests().first();
    // The base URL's "/api/v1" goes before the path, and the query string is kept unchanged.
    QCOMPARE(requestLine(request), QByteArray("GET /api/v1/sync/changes?cursor=5 HTTP/1.1"));
    const QList<Header> expected{{"Content-Type", "application/json"},
                                 {"X-Client-Type", "native"},
                                 {"X-KD-Installation", m_installationId->value().toUtf8()}};
    // The list comparison also checks order, and with an empty token no Authorization header is
    // sent at all.
    QCOMPARE(headersOf(request, kOurHeaders), expected);
    QCOMPARE(bodyOf(request), QByteArray());
  }

  void requestWithTokenAndBody() {
    answerOk();
    // The token provider captures this and reads m_token, so a change between calls reaches the
    // next request.
    m_token = QStringLiteral("tok-123");
    QCOMPARE(
        outcomeOf(client().api(QStringLiteral("/auth/logout"), {.method = "POST", .body = Json::object()})),
        QStringLiteral("value {}"));
    m_token = QStringLiteral("tok-456");
    QCOMPARE(outcomeOf(client().api(QStringLiteral("/vault/items/abc"),
                                    {.method = "PUT", .body = Json{{"nome", "ação"}, {"n", 1}}})),
             QStringLiteral("value {}"));

    QCOMPARE(m_peer->requests().size(), 2);
    const QByteArray logout = m_peer->requests()[0];
    QCOMPARE(requestLine(logout), QByteArray("POST /api/v1/auth/logout HTTP/1.1"));
    const QList<Header> expected{{"Content-Type", "application/json"},
                                 {"X-Client-Type", "native"},
                                 {"X-KD-Installation", m_installationId->value().toUtf8()},
                                 {"Authorization", "Bearer tok-123"}};
    QCOMPARE(headersOf(logout, kOurHeaders), expected);
    QCOMPARE(bodyOf(logout), QByteArray("{}"));

    // The token is read when each request is built.
    const QByteArray save = m_peer->requests()[1];
    QCOMPARE(requestLine(save), QByteArray("PUT /api/v1/vault/items/abc HTTP/1.1"));
    QCOMPARE(headersOf(save, {"Authorization"}), (QList<Header>{{"Authorization", "Bearer tok-456"}}));
    // The body keeps the order in which the keys were given ("nome" before "n") and is sent as
    // compact UTF-8.
    QCOMPARE(bodyOf(save), QByteArray("{\"nome\":\"a\xc3\xa7\xc3\xa3o\",\"n\":1}"));
  }

  void extraHeadersReplaceSameNamedOnes() {
    answerOk();
    // No session token: the extra "Authorization" is sent as given (sign-out relies on it).
    const ApiCall call{
        .method = "POST",
        .body = Json::object(),
        .extra = {
            {"Authorization", "Bearer saved-token"}, {"x-client-type", "other"}, {"Idempotency-Key", "k-1"}}};
    // The first call has no session token and the second has one; in both, the extra headers must
    // win.
    QCOMPARE(outcomeOf(client().api(QStringLiteral("/auth/logout"), call)), QStringLiteral("value {}"));
    m_token = QStringLiteral("session-token");
    QCOMPARE(outcomeOf(client().api(QStringLiteral("/auth/logout"), call)), QStringLiteral("value {}"));

    for (const QByteArray& request : m_peer->requests()) {
      const QList<Header> headers = headersOf(request, kOurHeaders);
      // Five filtered headers, where a duplicated Authorization or X-Client-Type would make six or
      // more.
      QCOMPARE(headers.size(), 5);
      QCOMPARE(headers.first(), (Header{"Content-Type", "application/json"}));
      QCOMPARE(headersOf(request, {"Authorization"}),
               (QList<Header>{{"Authorization", "Bearer saved-token"}}));
      // The extra header replaces the client's own one and keeps the spelling it was given.
      QCOMPARE(headersOf(request, {"X-Client-Type"}), (QList<Header>{{"x-client-type", "other"}}));
      QCOMPARE(headers.last(), (Header{"Idempotency-Key", "k-1"}));
    }
  }

  void plainHttpSendsNothing() {
    QTcpServer plain;
    QVERIFY(plain.listen(QHostAddress::LocalHost));
    QSignalSpy connections(&plain, &QTcpServer::newConnection);
    // The third setting is the time limit; the empty token provider is never called, because the
    // scheme is refused first.
    ApiClient http({QStringLiteral("http://127.0.0.1:%1/api/v1").arg(plain.serverPort()), {}, 25s},
                   *m_installationId, {});
    QCOMPARE(outcomeOf(http.api(QStringLiteral("/vault/keys"))),
             QStringLiteral("general A API deve usar HTTPS."));
    // Waiting 300 ms with no connection shows that the refusal happened before any socket was
    // opened.
    QVERIFY(!connections.wait(300));
  }

  void connectionRefused() {
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    // Closing frees the port, so the connect is refused instead of hanging.
    closed.close();
    ApiClient refused({QStringLiteral("https://127.0.0.1:%1/api/v1").arg(port), {}, 25s}, *m_installationId,
                      {});
    QCOMPARE(outcomeOf(refused.api(QStringLiteral("/vault/keys"))), QStringLiteral("connection"));
  }

  void untrustedCertificateIsRefused() {
    answerOk();
    // With no CA file the test CA is not trusted, the handshake fails, and the peer never sees a
    // request.
    ApiClient untrusting({m_peer->baseUrl(), {}, 25s}, *m_installationId, {});
    QCOMPARE(outcomeOf(untrusting.api(QStringLiteral("/vault/keys"))), QStringLiteral("connection"));
    QVERIFY(m_peer->requests().isEmpty());
  }

  // Certificates that differ from a good one in a single flaw are refused in the TLS handshake,
  // before any request is sent; the good one, and one issued through an intermediate CA, pass.
  void peerCertificates_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("outcome");
    using Kind = TestCertificates::Kind;
    const QString passes = QStringLiteral("value {}");
    // The refused text ends with the numeric SslHandshakeFailedError value, as the client reports
    // it.
    const QString refused = QStringLiteral("connection Falha de conexão (QNetworkReply %1).")
                                .arg(int(QNetworkReply::SslHandshakeFailedError));
    QTest::newRow("issued by the CA") << int(Kind::Good) << passes;
    QTest::newRow("issued through an intermediate CA") << int(Kind::ThroughIntermediateCa) << passes;
    QTest::newRow("expired") << int(Kind::Expired) << refused;
    QTest::newRow("for another host name") << int(Kind::OtherHostName) << refused;
    QTest::newRow("issued by a leaf that is not a CA") << int(Kind::ThroughLeaf) << refused;
  }

  void peerCertificates() {
    QFETCH(int, kind);
    QFETCH(QString, outcome);
    // A chain made with a kind other than Good may end in an intermediate or a leaf that signed
    // it, so the peer can present the whole path.
    PeerIdentity identity = m_certificates->make(static_cast<TestCertificates::Kind>(kind));
    QVERIFY2(!identity.chain.isEmpty(), "the openssl tool could not make the certificate");
    m_peer->setIdentity(std::move(identity));
    answerOk();
    QString reached;
    // awaitTask is called directly so that the exact ConnectionFailure text is compared, which the
    // short "connection" outcome would hide.
    try {
      reached = QStringLiteral("value ") +
                toQString(dumpJson(awaitTask(client().api(QStringLiteral("/vault/keys")), 30000)));
    } catch (const ConnectionFailure& failure) {
      reached = QStringLiteral("connection ") + failure.text();
    }
    QCOMPARE(reached, outcome);
    // A refused certificate stops the exchange in the handshake, so the peer records no request; a
    // passing one records exactly one.
    QCOMPARE(m_peer->requests().size(), outcome.startsWith(QStringLiteral("value")) ? 1 : 0);
  }

  void peerClosingWithoutReplyIsAConnectionFailure() {
    // An empty Answer is neither silent nor delayed but has no bytes to send, so the client gets
    // no reply and reports a connection failure.
    m_peer->setAnswer({});
    QCOMPARE(outcomeOf(client().api(QStringLiteral("/vault/keys"))), QStringLiteral("connection"));
  }

  // The time limit covers the whole call, however far the reply got before the peer stalled;
  // the limit of a single call (sign-out's short one) does the same.
  void stalledCallsTimeOut_data() {
    QTest::addColumn<QByteArray>("sent");  // what the peer sends before it stalls; nothing: silent
    QTest::addColumn<bool>("limitOfTheCall");
    // 13 is the length of the full body {"slow" plus :true}, 7 + 6 bytes, so the head promises
    // more than the peer sends before it stalls.
    const QByteArray head = replyHead(200, "application/json", 13);
    QTest::newRow("no answer") << QByteArray() << false;
    QTest::newRow("head, then nothing") << head << false;
    QTest::newRow("part of the body, then nothing") << head + "{\"slow\"" << false;
    QTest::newRow("head, then nothing, limit of the call") << head << true;
  }

  void stalledCallsTimeOut() {
    QFETCH(QByteArray, sent);
    QFETCH(bool, limitOfTheCall);
    // The body waits kNeverMs, so whatever was sent first is all the client ever receives; a row
    // with nothing to send makes the peer silent.
    m_peer->setAnswer({.head = sent, .body = ":true}", .silent = sent.isEmpty(), .bodyDelayMs = kNeverMs});
    ApiCall call;
    // Either the client's limit or the call's own limit is 300 ms, and the other is 25 s, so each
    // row should end after about 300 ms.
    if (limitOfTheCall) call.timeLimit = 300ms;
    QElapsedTimer elapsed;
    elapsed.start();
    QCOMPARE(outcomeOf(client(limitOfTheCall ? 25s : 300ms).api(QStringLiteral("/auth/logout"), call), 5000),
             QStringLiteral("timeout"));
    // 290 leaves 10 ms of slack under the 300 ms limit; the 5000 ms bound catches a limit that did
    // not apply.
    QVERIFY2(elapsed.elapsed() >= 290 && elapsed.elapsed() < 5000,
             qPrintable(QString::number(elapsed.elapsed())));
    QCOMPARE(m_peer->requests().size(), 1);
  }

  void slowBodyWithinTheLimitIsRead() {
    const QByteArray body = R"({"slow":true})";
    // The body comes 300 ms after the head, well inside the client's 3 s limit, so a slow but
    // timely reply is read in full.
    m_peer->setAnswer({replyHead(200, "application/json", body.size()), body, false, 300});
    QCOMPARE(outcomeOf(client(3s).api(QStringLiteral("/vault/keys"))),
             QStringLiteral(R"(value {"slow":true})"));
  }

  // A reply body is refused past the size cap: on its declared length before any of it is read,
  // and on what has arrived when no length is declared, even while it keeps coming.
  void oversizedReplies_data() {
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("bodyDelayMs");
    QTest::addColumn<bool>("endless");
    QTest::addColumn<qint64>("cap");
    QTest::addColumn<QString>("outcome");
    const QByteArray json = "application/json";
    const QByteArray noLength =
        "HTTP/1.1 200 Status\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n";
    const QString tooLarge = QStringLiteral("format A resposta do serviço é grande demais.");
    // A default-constructed settings object carries the client's default cap.
    const qint64 defaultCap = ApiClientSettings{}.replyLimit;
    // A JSON object of exactly `size` bytes.
    const auto padded = [](qint64 size) { return "{\"p\":\"" + QByteArray(size - 8, 'x') + "\"}"; };

    // The declared length alone must cause refusal, because the body is delayed by kNeverMs and
    // never arrives.
    QTest::newRow("declared length above the cap")
        << replyHead(200, json, kTestCap + 1) << QByteArray() << kNeverMs << false << kTestCap << tooLarge;
    QTest::newRow("declared length above the default cap")
        << replyHead(200, json, defaultCap + 1) << QByteArray() << kNeverMs << false << defaultCap
        << tooLarge;
    // A body exactly at the cap is accepted, so the limit counts as inclusive.
    QTest::newRow("body of exactly the cap")
        << replyHead(200, json, kTestCap) << padded(kTestCap) << 0 << false << kTestCap
        << QStringLiteral("value ") + QString::fromLatin1(padded(kTestCap));
    // Without Content-Length, "Connection: close" ends the body, so the cap is checked on the
    // bytes received: cap + 1 is refused.
    QTest::newRow("body past the cap without a length")
        << noLength << padded(kTestCap + 1) << 0 << false << kTestCap << tooLarge;
    // Spaces repeated without end give no length and no close, so only counting the bytes received
    // can end the call, within outcomeOf's 5000.
    QTest::newRow("endless body without a length")
        << noLength << QByteArray(16384, ' ') << 0 << true << kTestCap << tooLarge;
  }

  void oversizedReplies() {
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, body);
    QFETCH(int, bodyDelayMs);
    QFETCH(bool, endless);
    QFETCH(qint64, cap);
    QFETCH(QString, outcome);
    m_peer->setAnswer({.head = head, .body = body, .bodyDelayMs = bodyDelayMs, .endless = endless});
    // The cap passed here takes effect only because this is the first client() call of the test.
    QCOMPARE(outcomeOf(client(25s, cap).api(QStringLiteral("/sync/changes?cursor=0")), 5000), outcome);
    QCOMPARE(m_peer->requests().size(), 1);
  }

  void installationIdFailureStopsEveryRequest() {
    answerOk();
    QFile blocker(m_files->filePath(QStringLiteral("blocked")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A regular file at the path given as the identifier's directory, so the identifier cannot be
    // stored there.
    InstallationId broken(blocker.fileName());  // a file where its directory should be
    ApiClient failing({m_peer->baseUrl(), m_certificates->caFile(), 25s}, broken, {});
    // The failure is reported as a general outcome and no request is sent.
    QVERIFY(outcomeOf(failing.api(QStringLiteral("/vault/keys"))).startsWith(QStringLiteral("general ")));
    QVERIFY(QFile::remove(blocker.fileName()));
    // Even with the blocking file gone, the same client still fails, and the peer still has no
    // requests.
    QVERIFY(outcomeOf(failing.api(QStringLiteral("/vault/keys"))).startsWith(QStringLiteral("general ")));
    QVERIFY(m_peer->requests().isEmpty());
  }

  void firstRequestsShareOneIdentifier() {
    answerOk();
    // Both calls are started before either is awaited, so both ask for the identifier before it
    // has been stored.
    QCoro::Task<Json> first = client().api(QStringLiteral("/vault/keys"));
    QCoro::Task<Json> second = client().api(QStringLiteral("/sharing/invitations"));
    QCOMPARE(outcomeOf(std::move(first)), QStringLiteral("value {}"));
    QCOMPARE(outcomeOf(std::move(second)), QStringLiteral("value {}"));
    QCOMPARE(m_peer->requests().size(), 2);
    QFile stored(m_installationId->path());
    QVERIFY(stored.open(QIODevice::ReadOnly));
    const QByteArray id = stored.readAll();
    // The file holds a single 36-byte identifier, and both requests carry exactly that value.
    QCOMPARE(id.size(), 36);
    for (const QByteArray& request : m_peer->requests()) {
      QCOMPARE(headersOf(request, {"X-KD-Installation"}), (QList<Header>{{"X-KD-Installation", id}}));
    }
  }

 private:
  // Builds the client only on the first call of a test; later arguments are ignored until
  // cleanup() resets it.
  ApiClient& client(std::chrono::milliseconds timeLimit = 25s,
                    qint64 replyLimit = ApiClientSettings{}.replyLimit) {
    if (!m_client) {
      m_client = std::make_unique<ApiClient>(
          ApiClientSettings{m_peer->baseUrl(), m_certificates->caFile(), timeLimit, replyLimit},
          *m_installationId, [this] { return SecretBytes::fromText(toUtf8(m_token)); });
    }
    return *m_client;
  }

  // A 200 with the 2-byte body "{}", which gives the outcome "value {}".
  void answerOk() { m_peer->setAnswer({replyHead(200, "application/json", 2), "{}"}); }

  std::unique_ptr<TestCertificates> m_certificates;
  std::unique_ptr<QTemporaryDir> m_files;
  std::unique_ptr<InstallationId> m_installationId;
  std::unique_ptr<TlsPeer> m_peer;
  std::unique_ptr<ApiClient> m_client;
  QString m_token;
};

QTEST_GUILESS_MAIN(ApiTransportTest)
#include "tst_api_transport.moc"
