// Twenty clients on keldora-server (real TLS), each signing in and then, without pause, creating an
// item, editing it and syncing its change log, for 60 s (or --seconds N); on SQLite, on PostgreSQL
// with one `serve` process and on PostgreSQL with two (the clients split between them). Prints the
// requests per second, the median and 99th percentile of their latency, and the errors (any reply
// other than 200, counted by status). PostgreSQL needs KD_TEST_DATABASE, the URL of a maintenance database
// (see TestServer); without it only SQLite runs. KD_TEST_SERVER_BINARY runs another build.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "service_caller.h"

using namespace kd;
using namespace kd::test;

namespace {

constexpr int kClients = 20;
// Two clients share each account, so that writes of one account meet on both processes.
constexpr int kClientsPerAccount = 2;
const QString kPassword = QStringLiteral("senha-de-entrada-1");

// What all clients of a set-up measured.
struct Tally {
  std::vector<double> latenciesMs;
  std::map<int, int> errors;  // by status; 0 when no reply came
};

// One client: signs in, then creates, edits and syncs in a loop, each request sent as soon as the
// previous one is answered, until the run ends.
class LoadClient {
 public:
  LoadClient(const TestServer& server, QString email, QString keyId, Tally& tally)
      : m_server(server), m_email(std::move(email)), m_keyId(std::move(keyId)), m_tally(tally) {
    m_tls = QSslConfiguration::defaultConfiguration();
    m_tls.setCaCertificates(QSslCertificate::fromPath(server.caCertificatePath()));
  }

  void start() {
    send("POST", QStringLiteral("/auth/login"),
         Json{{"email", toUtf8(m_email)},
              {"password", toUtf8(kPassword)},
              {"otp", ""},
              {"device_name", "Carga"}},
         [this](const Json& reply) {
           m_token = toQString(reply.value("token", ""));
           create();
         });
  }
  void stop() { m_stopped = true; }

 private:
  void create() {
    m_itemId = newUuid();
    send("POST", QStringLiteral("/vault/items"), item(m_itemId), [this](const Json&) { edit(); });
  }
  void edit() {
    send(
        "PUT", QStringLiteral("/vault/items/") + m_itemId, item({}), [this](const Json&) { sync(); }, 1);
  }
  void sync() {
    send("GET", QStringLiteral("/sync/changes?cursor=%1").arg(m_cursor), std::nullopt,
         [this](const Json& reply) {
           m_cursor = reply.value("cursor", m_cursor);
           create();
         });
  }

  Json item(const QString& id) const {
    Json body{{"key_id", toUtf8(m_keyId)}, {"envelope", testEnvelope(256)}, {"deleted", false}};
    if (!id.isEmpty()) body["id"] = toUtf8(id);
    return body;
  }

  // Sends the request and, once answered, records it and goes on with `next` (after an error, with
  // a new item: the client keeps loading the service).
  template <typename Next>
  void send(const QByteArray& method, const QString& path, const std::optional<Json>& body, Next next,
            qint64 ifMatch = 0) {
    if (m_stopped) return;
    QNetworkRequest request(QUrl(m_server.baseUrl() + path));
    request.setSslConfiguration(m_tls);
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("X-KD-Installation", m_installation.toLatin1());
    request.setRawHeader("Idempotency-Key", newUuid().toLatin1());
    if (!m_token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + m_token.toLatin1());
    if (ifMatch) request.setRawHeader("If-Match", QByteArray::number(ifMatch));
    QElapsedTimer timer;
    timer.start();
    QNetworkReply* reply = m_network.sendCustomRequest(
        request, method, body ? QByteArray::fromStdString(dumpJson(*body)) : QByteArray());
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, timer, next] {
      reply->deleteLater();
      if (m_stopped) return;
      m_tally.latenciesMs.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
      const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      if (status != 200) {
        ++m_tally.errors[status];
        if (m_token.isEmpty()) return start();
        return create();
      }
      next(Json::parse(reply->readAll().toStdString(), nullptr, false));
    });
  }

  const TestServer& m_server;
  QString m_email;
  QString m_keyId;
  Tally& m_tally;
  QNetworkAccessManager m_network;
  QSslConfiguration m_tls;
  QString m_installation = newUuid();
  QString m_token;
  QString m_itemId;
  qint64 m_cursor = 0;
  bool m_stopped = false;
};

double percentile(std::vector<double> samples, double fraction) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  return samples[static_cast<std::size_t>(fraction * static_cast<double>(samples.size() - 1))];
}

// Runs the load on `processes` services sharing one store; false when a service does not start.
bool runSetUp(const char* name, const QString& maintenanceDatabase, int processes, int seconds) {
  TestServerOptions options;
  options.maintenanceDatabase = maintenanceDatabase;
  options.serveOptions = {QStringLiteral("--max-connections"), QStringLiteral("1000")};
  std::vector<std::unique_ptr<TestServer>> servers;
  servers.push_back(std::make_unique<TestServer>(options));
  options.sameStoreAs = servers.front().get();
  for (int i = 1; i < processes; ++i) servers.push_back(std::make_unique<TestServer>(options));
  for (const auto& server : servers) {
    if (!server->start()) {
      std::fprintf(stderr, "%s: %s\n", name, qPrintable(server->errorString()));
      return false;
    }
  }
  Tally tally;
  std::vector<std::unique_ptr<LoadClient>> clients;
  for (int account = 0; account < kClients / kClientsPerAccount; ++account) {
    const QString email = QStringLiteral("carga%1@example.com").arg(account);
    const QString keyId = newUuid();
    if (servers.front()->addAccount(email, kPassword).isEmpty()) {
      std::fprintf(stderr, "%s: %s\n", name, qPrintable(servers.front()->errorString()));
      return false;
    }
    ServiceCaller owner(*servers.front());
    if (owner.signIn(email, kPassword).status != 200 ||
        owner.post(QStringLiteral("/vault/initialize"), testKeyring(2, keyId)).status != 200) {
      std::fprintf(stderr, "%s: the vault of %s was not set up\n", name, qPrintable(email));
      return false;
    }
    for (int i = 0; i < kClientsPerAccount; ++i) {
      const TestServer& server = *servers[clients.size() % servers.size()];
      clients.push_back(std::make_unique<LoadClient>(server, email, keyId, tally));
    }
  }
  QElapsedTimer elapsed;
  elapsed.start();
  for (const auto& client : clients) client->start();
  QEventLoop loop;
  QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
  loop.exec();
  const double runSeconds = static_cast<double>(elapsed.elapsed()) / 1000.0;
  for (const auto& client : clients) client->stop();
  int errors = 0;
  QStringList byStatus;
  for (const auto& [status, count] : tally.errors) {
    errors += count;
    byStatus << QStringLiteral("%1 × %2").arg(count).arg(status);
  }
  std::printf("%-28s %8.1f req/s   p50 %7.1f ms   p99 %7.1f ms   %6zu requests   %d errors %s\n", name,
              static_cast<double>(tally.latenciesMs.size()) / runSeconds, percentile(tally.latenciesMs, 0.5),
              percentile(tally.latenciesMs, 0.99), tally.latenciesMs.size(), errors,
              byStatus.isEmpty()
                  ? ""
                  : qPrintable(QStringLiteral("(") + byStatus.join(QStringLiteral(", ")) + QLatin1Char(')')));
  std::fflush(stdout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int seconds = 60;
  const QStringList arguments = QCoreApplication::arguments();
  const qsizetype option = arguments.indexOf(QStringLiteral("--seconds"));
  if (option > 0) seconds = std::max(1, arguments.value(option + 1).toInt());
  const QString postgres = qEnvironmentVariable("KD_TEST_DATABASE");
  bool ok = runSetUp("SQLite", {}, 1, seconds);
  if (postgres.isEmpty()) {
    std::fprintf(stderr, "KD_TEST_DATABASE is not set: the PostgreSQL set-ups do not run.\n");
    return ok ? 0 : 1;
  }
  ok = runSetUp("PostgreSQL, one process", postgres, 1, seconds) && ok;
  ok = runSetUp("PostgreSQL, two processes", postgres, 2, seconds) && ok;
  return ok ? 0 : 1;
}
