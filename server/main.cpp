// keldora-server: the reference service and its small tools.
//   keldora-server dev-cert --out DIR
//   keldora-server add-account --data DIR [--database URL] --email E --password P [--totp-secret BASE32]
//                              [--backup-email E]
//   keldora-server replace-keyring --data DIR [--database URL] --email E --keyring FILE
//   keldora-server update-key --out FILE
//   keldora-server sign-update --key FILE --package PATH --version V --updates DIR --base-url URL
//                              [--notes TEXT]
//   keldora-server serve --data DIR [--database URL] [--listen 127.0.0.1:PORT] --tls-cert F --tls-key F
//   [--website-url URL]
//                        [--page-size N] [--updates DIR] [--fault "METHOD PATH=drop|500|stall"]...
//                        [--handshake-timeout MS] [--head-timeout MS] [--body-timeout MS] [--idle-timeout MS]
//                        [--max-connections N] [--max-connections-per-address N]
//                        [--password-workers N] [--sign-ins-per-minute N]
#include <sodium.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <exception>

#include "server/auth/accounts.h"
#include "server/http/http_error.h"
#include "server/service/keldora_service.h"
#include "server/store/database.h"
#include "server/support/dev_cert.h"
#include "server/support/policy.h"
#include "server/support/stop_signals.h"
#include "server/update_signing/sign_update.h"
#include "server/update_signing/update_key.h"
#include "server/vault/vault_replacement.h"

namespace {

using namespace kd::server;

// Every refusal, whether a bad argument or a failed command, exits with status 2 after one line on
// stderr.
int refuse(const QString& message) {
  std::fprintf(stderr, "keldora-server: %s\n", qPrintable(message));
  return 2;
}

// An option given with an empty value counts as missing; the thrown error reaches main's catch and
// exits with status 2.
QString required(const QCommandLineParser& parser, const QString& name) {
  const QString value = parser.value(name);
  if (value.isEmpty()) throw std::runtime_error("Falta a opção --" + name.toStdString());
  return value;
}

int devCert(const QCommandLineParser& parser) {
  writeDevCertificates(required(parser, QStringLiteral("out")));
  return 0;
}

int addAccount(const QCommandLineParser& parser) {
  const QString dataDir = required(parser, QStringLiteral("data"));
  // The data directory is prepared before the database is opened; without --database the location
  // comes from the data directory alone.
  prepareDataDir(dataDir);
  Database db(databaseLocation(dataDir, parser.value(QStringLiteral("database"))));
  // The account's creation time is the current wall clock in milliseconds, and only the new id is
  // printed to stdout, so a script can capture it.
  const QString id =
      createAccount(db, required(parser, QStringLiteral("email")),
                    required(parser, QStringLiteral("password")), parser.value(QStringLiteral("totp-secret")),
                    QDateTime::currentMSecsSinceEpoch(), parser.value(QStringLiteral("backup-email")));
  std::printf("%s\n", qPrintable(id));
  return 0;
}

// Replaces the account's vault by the generation whose keyring is in the file (as a device sends
// it to "/vault/initialize").
int replaceKeyring(const QCommandLineParser& parser) {
  const QString dataDir = required(parser, QStringLiteral("data"));
  const QString email = required(parser, QStringLiteral("email"));
  QFile file(required(parser, QStringLiteral("keyring")));
  // The keyring file is opened and parsed before the data directory is prepared or the database
  // opened, so an unreadable file fails before the database is touched.
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error("Não foi possível ler o arquivo da chave do cofre: " +
                             file.fileName().toStdString());
  const kd::Json keyring = kd::parseJson(file.readAll().toStdString());
  prepareDataDir(dataDir);
  Database db(databaseLocation(dataDir, parser.value(QStringLiteral("database"))));
  const auto account = findAccountByEmail(db, email);
  // An unknown e-mail is refused rather than creating an account.
  if (!account) throw std::runtime_error("Não existe conta com este e-mail.");
  replaceVault(db, account->id, keyring);
  return 0;
}

// Prints the public key of the update key in the file (made when missing).
int updateKey(const QCommandLineParser& parser) {
  const QString publicKey = makeUpdateKey(required(parser, QStringLiteral("out")));
  std::printf("%s\n", qPrintable(publicKey));
  return 0;
}

int signUpdate(const QCommandLineParser& parser) {
  // The fields are filled in order, and each required() throws at the first missing option, before
  // publishUpdate runs; only the notes may be left out.
  publishUpdate(UpdateRelease{.keyFile = required(parser, QStringLiteral("key")),
                              .packagePath = required(parser, QStringLiteral("package")),
                              .version = required(parser, QStringLiteral("version")),
                              .updatesDir = required(parser, QStringLiteral("updates")),
                              .baseUrl = required(parser, QStringLiteral("base-url")),
                              .notes = parser.value(QStringLiteral("notes"))});
  return 0;
}

// "HOST:PORT" with an IPv4 address or a bracketed IPv6 address.
std::pair<QHostAddress, quint16> listenAddress(const QString& text) {
  // The last colon splits host from port, so "[::1]:8443" gives "[::1]" and 8443, and the brackets
  // are stripped below to "::1".
  const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
  bool portOk = false;
  // With no colon (-1) or one at the start, no port is read and portOk stays false, so the text is
  // refused.
  const uint port = colon > 0 ? text.mid(colon + 1).toUInt(&portOk) : 0;
  QString host = text.left(colon);
  if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
    host = host.mid(1, host.size() - 2);
  const QHostAddress address(host);
  // toUInt fails on an empty or non-digit port and accepts values above 65535, which are refused
  // here; an unparsable host gives a null address.
  if (address.isNull() || !portOk || port > 65535)
    throw std::runtime_error("Endereço de escuta inválido; use por exemplo 127.0.0.1:8443.");
  return {address, static_cast<quint16>(port)};
}

// The value of a numeric option: a positive integer; `fallback` when the option is not given.
int positiveNumber(const QCommandLineParser& parser, const QString& name, int fallback) {
  // When the option is not on the command line, the fallback is used; one given with an empty,
  // non-numeric, zero or negative value is refused rather than falling back.
  if (!parser.isSet(name)) return fallback;
  bool ok = false;
  const int value = parser.value(name).toInt(&ok);
  if (!ok || value <= 0)
    throw std::runtime_error("Valor inválido em --" + name.toStdString() +
                             "; use um número inteiro positivo.");
  return value;
}

ConnectionLimits connectionLimits(const QCommandLineParser& parser) {
  // Each limit starts from ConnectionLimits' own default and is replaced only when its option is
  // given.
  ConnectionLimits limits;
  limits.handshakeMs = positiveNumber(parser, QStringLiteral("handshake-timeout"), limits.handshakeMs);
  limits.requestHeadMs = positiveNumber(parser, QStringLiteral("head-timeout"), limits.requestHeadMs);
  limits.requestBodyMs = positiveNumber(parser, QStringLiteral("body-timeout"), limits.requestBodyMs);
  limits.idleMs = positiveNumber(parser, QStringLiteral("idle-timeout"), limits.idleMs);
  limits.maxConnections = positiveNumber(parser, QStringLiteral("max-connections"), limits.maxConnections);
  limits.maxPerAddress =
      positiveNumber(parser, QStringLiteral("max-connections-per-address"), limits.maxPerAddress);
  return limits;
}

RequestLimits requestLimits(const QCommandLineParser& parser) {
  // maxWaitingPasswordWork has no option here and keeps its default of 64.
  RequestLimits limits;
  // The default is half the ideal thread count, at least 1: 8 gives 4, 3 gives 1, and 1 gives 0,
  // raised to 1.
  limits.passwordWorkers = positiveNumber(parser, QStringLiteral("password-workers"),
                                          std::max(1, QThread::idealThreadCount() / 2));
  limits.signInsPerMinute =
      positiveNumber(parser, QStringLiteral("sign-ins-per-minute"), limits.signInsPerMinute);
  return limits;
}

// Every option is read and checked before the service is built, so a bad value fails before
// anything listens.
int serve(QCoreApplication& app, const QCommandLineParser& parser) {
  ServiceOptions options;
  options.dataDir = required(parser, QStringLiteral("data"));
  options.database = parser.value(QStringLiteral("database"));
  options.certificateFile = required(parser, QStringLiteral("tls-cert"));
  options.keyFile = required(parser, QStringLiteral("tls-key"));
  options.clockOffsetFile = parser.value(QStringLiteral("test-clock-file"));
  // Only applied when given, so ServiceOptions keeps its own default otherwise.
  if (parser.isSet(QStringLiteral("website-url")))
    options.websiteUrl = parser.value(QStringLiteral("website-url"));
  // isSet is true only for an option on the command line, so the declared parser default is never
  // seen here, and the same value comes in as the fallback.
  options.changesPageSize = positiveNumber(parser, QStringLiteral("page-size"), policy::kChangesPageSize);
  options.connections = connectionLimits(parser);
  options.requests = requestLimits(parser);
  // Every --fault text is parsed here, so a malformed one stops the program before the service
  // exists.
  options.faults = ReplyFaults(parser.values(QStringLiteral("fault")));
  options.updatesDir = parser.value(QStringLiteral("updates"));
  const auto [address, requestedPort] = listenAddress(parser.value(QStringLiteral("listen")));
  KeldoraService service(options);
  const quint16 port = service.listen(address, requestedPort);
  // A returned port of 0 means listening failed; otherwise the returned port, not the requested
  // one, is printed.
  if (port == 0) throw std::runtime_error("Não foi possível escutar no endereço pedido.");
  const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                           ? QLatin1Char('[') + address.toString() + QLatin1Char(']')
                           : address.toString();
  std::printf("listening on https://%s:%u\n", qPrintable(host), port);
  // Standard output is block-buffered when it is a pipe, so it is flushed for a reader waiting for
  // this line while the service keeps running.
  std::fflush(stdout);
  quitOnStopSignals();
  // The event loop's result becomes the process exit status.
  return app.exec();
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("keldora-server"));
  // sodium_init returns -1 on failure and 0 or 1 on success, so only a negative result refuses; it
  // runs before any command that hashes.
  if (sodium_init() < 0) return refuse(QStringLiteral("libsodium não pôde ser iniciada."));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Serviço de referência do Keldora."));
  parser.addHelpOption();
  parser.addPositionalArgument(QStringLiteral("command"),
                               QStringLiteral("dev-cert, add-account, replace-keyring, update-key, "
                                              "sign-update ou serve"));
  // All commands share one option set; each command reads only its own options and checks only
  // those it needs with required().
  parser.addOptions({
      {QStringLiteral("out"),
       QStringLiteral("Pasta dos certificados (dev-cert); arquivo da chave de atualização (update-key)."),
       QStringLiteral("DIR|FILE")},
      {QStringLiteral("data"), QStringLiteral("Pasta de dados do serviço."), QStringLiteral("DIR")},
      {QStringLiteral("database"),
       QStringLiteral("Banco PostgreSQL (postgresql://usuário:senha@máquina:porta/banco ou "
                      "postgresql:///banco?host=/pasta/do/socket); sem ela, um arquivo SQLite na pasta de "
                      "dados (serve, add-account, replace-keyring)."),
       QStringLiteral("URL")},
      {QStringLiteral("email"), QStringLiteral("E-mail da conta (add-account, replace-keyring)."),
       QStringLiteral("E")},
      {QStringLiteral("password"), QStringLiteral("Senha de entrada (add-account)."), QStringLiteral("P")},
      {QStringLiteral("totp-secret"), QStringLiteral("Segredo Base32 do autenticador (add-account)."),
       QStringLiteral("BASE32")},
      {QStringLiteral("backup-email"),
       QStringLiteral("Segundo e-mail que pode receber códigos de entrada (add-account)."),
       QStringLiteral("E")},
      {QStringLiteral("keyring"), QStringLiteral("Arquivo JSON com a nova chave do cofre (replace-keyring)."),
       QStringLiteral("FILE")},
      {QStringLiteral("listen"), QStringLiteral("Endereço de escuta (serve)."), QStringLiteral("HOST:PORT"),
       QStringLiteral("127.0.0.1:8443")},
      {QStringLiteral("tls-cert"), QStringLiteral("Certificado TLS em PEM (serve)."), QStringLiteral("F")},
      {QStringLiteral("tls-key"), QStringLiteral("Chave TLS em PEM (serve)."), QStringLiteral("F")},
      {QStringLiteral("website-url"), QStringLiteral("Site para onde apontam os links enviados por e-mail."),
       QStringLiteral("URL")},
      {QStringLiteral("page-size"), QStringLiteral("Mudanças por página de sincronização (serve)."),
       QStringLiteral("N"), QString::number(policy::kChangesPageSize)},
      {QStringLiteral("handshake-timeout"),
       QStringLiteral("Prazo do handshake TLS em milissegundos (serve)."), QStringLiteral("MS")},
      {QStringLiteral("head-timeout"),
       QStringLiteral("Prazo para o cabeçalho de um pedido chegar, em milissegundos (serve)."),
       QStringLiteral("MS")},
      {QStringLiteral("body-timeout"),
       QStringLiteral("Prazo para o corpo de um pedido chegar, em milissegundos (serve)."),
       QStringLiteral("MS")},
      {QStringLiteral("idle-timeout"),
       QStringLiteral("Tempo em milissegundos que uma conexão ociosa fica aberta (serve)."),
       QStringLiteral("MS")},
      {QStringLiteral("password-workers"),
       QStringLiteral("Threads que verificam senhas de entrada (serve; padrão: metade dos núcleos)."),
       QStringLiteral("N")},
      {QStringLiteral("sign-ins-per-minute"),
       QStringLiteral("Tentativas de entrada por minuto de um mesmo endereço (serve)."), QStringLiteral("N")},
      {QStringLiteral("max-connections"), QStringLiteral("Conexões abertas ao mesmo tempo (serve)."),
       QStringLiteral("N")},
      {QStringLiteral("max-connections-per-address"),
       QStringLiteral("Conexões abertas ao mesmo tempo de um mesmo endereço (serve)."), QStringLiteral("N")},
      {QStringLiteral("updates"),
       QStringLiteral("Pasta do feed de atualizações, servida em /updates/ (serve, sign-update)."),
       QStringLiteral("DIR")},
      {QStringLiteral("key"), QStringLiteral("Arquivo da chave de atualização (sign-update)."),
       QStringLiteral("FILE")},
      {QStringLiteral("package"), QStringLiteral("Pacote a publicar (sign-update)."), QStringLiteral("PATH")},
      {QStringLiteral("version"), QStringLiteral("Versão do pacote, MAJOR.MINOR.PATCH+BUILD (sign-update)."),
       QStringLiteral("V")},
      {QStringLiteral("base-url"),
       QStringLiteral(
           "Endereço do serviço que serve o feed, por exemplo https://127.0.0.1:8443 (sign-update)."),
       QStringLiteral("URL")},
      {QStringLiteral("notes"), QStringLiteral("Notas da versão, texto simples (sign-update)."),
       QStringLiteral("TEXT")},
      {QStringLiteral("fault"),
       QStringLiteral("Somente testes: a resposta da rota se perde depois de o pedido ser aplicado "
                      "(\"PUT /vault/password=drop\"; drop, 500 ou stall; repetível)."),
       QStringLiteral("ROUTE=FAULT")},
      {QStringLiteral("test-clock-file"),
       QStringLiteral("Somente testes: arquivo com segundos somados ao relógio."), QStringLiteral("F")},
  });
  // process() answers --help and refuses unknown options by itself, exiting before any command
  // runs.
  parser.process(app);

  const QStringList positional = parser.positionalArguments();
  // Exactly one positional word names the command; none or several are refused with status 2.
  if (positional.size() != 1)
    return refuse(QStringLiteral(
        "Use dev-cert, add-account, replace-keyring, update-key, sign-update ou serve (veja --help)."));
  const QString& command = positional.first();
  // Every command runs inside one try, so its failures become a message on stderr and status 2
  // instead of an uncaught exception.
  try {
    if (command == QStringLiteral("dev-cert")) return devCert(parser);
    if (command == QStringLiteral("add-account")) return addAccount(parser);
    if (command == QStringLiteral("replace-keyring")) return replaceKeyring(parser);
    if (command == QStringLiteral("update-key")) return updateKey(parser);
    if (command == QStringLiteral("sign-update")) return signUpdate(parser);
    if (command == QStringLiteral("serve")) return serve(app, parser);
    // An unknown command word is refused with status 2, like the other refusals.
    return refuse(QStringLiteral("Comando desconhecido: ") + command);
  } catch (const HttpError& refusal) {
    return refuse(refusal.message());
  } catch (const std::exception& failure) {
    // Other failures are reported by their what() text, read as UTF-8, so Portuguese messages
    // print intact.
    return refuse(QString::fromUtf8(failure.what()));
  }
}
