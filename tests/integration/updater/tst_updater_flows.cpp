#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <atomic>
#include <memory>
#include <mutex>

#include "manual_clock.h"
#include "quick_scene.h"
#include "test_server.h"
#include "tls_peer.h"
#include "updater/linux_update_library.h"
#include "updater/update_settings.h"

using namespace kd;
using namespace kd::test;

namespace {

using Stage = UpdateWindowModel::Stage;

const QString kRunning = QStringLiteral("0.8.2+24");
const QString kNewer = QStringLiteral("0.9.0+25");
const QString kNotes = QStringLiteral("Busca mais rápida.\nCorreções na cópia offline.");

QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QString packageName(const QString& version) {
  return QStringLiteral("keldora_%1_amd64.deb").arg(version);
}

// What the library's two callbacks saw, written on the library's thread.
struct CallbackLog {
  std::mutex mutex;
  QStringList calls;
  bool onUiThread = false;
  bool installedWhenAsked = false;
  QByteArray installedAtShutdown;
  std::atomic<bool> answer{true};
};

}  // namespace

// The update library end to end against the reference service's feed: checking, offering,
// downloading, verifying and handing a package to a harmless installer (a copy) only after the
// app agreed to close; and every package that must not be installed refused with nothing run.
class UpdaterFlowsTest : public QObject {
  Q_OBJECT

  QTemporaryDir m_root;
  std::unique_ptr<TestServer> m_server;
  QString m_publicKey;
  int m_settingsGroups = 0;
  std::shared_ptr<CallbackLog> m_log;
  std::unique_ptr<LinuxUpdateLibrary> m_library;

  QString path(const QString& name) const { return m_root.filePath(name); }
  QString updatesDir() const { return path(QStringLiteral("updates")); }
  QString installedCopy() const { return path(QStringLiteral("installed.deb")); }
  // With a space and a quote: a package path that only survives as one argument, without a shell.
  QString temporaryDir() const { return path(QStringLiteral("tmp files 'x'")); }
  QString keyFile() const { return path(QStringLiteral("update.key")); }
  QString otherKeyFile() const { return path(QStringLiteral("other.key")); }
  QString appcast() const { return QDir(updatesDir()).filePath(QStringLiteral("appcast.xml")); }

  // Publishes a package of `size` bytes of noise through the service's own tool; its bytes.
  QByteArray publish(const QString& version, const QString& key, qsizetype size = 300 * 1024) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(static_cast<quint32>(size) + static_cast<quint32>(qHash(version)));
    for (char& byte : bytes) byte = static_cast<char>(generator.bounded(256));
    const QString source = path(QStringLiteral("source/") + packageName(version));
    if (!writeFile(source, bytes) || !m_server->signUpdate(key, source, version, kNotes)) {
      qWarning("%s", qPrintable(m_server->errorString()));
      return {};
    }
    return bytes;
  }
  void editAppcast(const QString& from, const QString& to) {
    const QString text = QString::fromUtf8(readFile(appcast()));
    QVERIFY2(text.contains(from), qPrintable(from));
    QVERIFY(writeFile(appcast(), QString(text).replace(from, to).toUtf8()));
  }
  QString servedPackage(const QString& version) const {
    return QDir(updatesDir()).filePath(packageName(version));
  }

  // A library as the shell sets it up; its settings are a group of their own unless `group` is
  // given, as if on another computer.
  // Starts a library that trusts both the service's CA and the one of `certificates` (a peer that
  // stands in for a download server); false when the joined CA file cannot be written.
  bool startTrustingServiceAnd(const TestCertificates& certificates) {
    const QString bothCas = path(QStringLiteral("both-ca.pem"));
    if (!writeFile(bothCas, readFile(m_server->caCertificatePath()) + readFile(certificates.caFile())))
      return false;
    LinuxUpdateOptions options;
    options.extraCaFile = bothCas;
    library(std::move(options)).init();
    return true;
  }

  LinuxUpdateLibrary& library(LinuxUpdateOptions options = {}, QString group = {}) {
    if (options.installCommand.isEmpty())
      options.installCommand = {QStringLiteral("/bin/cp"), QStringLiteral("--preserve=mode"),
                                QStringLiteral("{package}"), installedCopy()};
    if (options.extraCaFile.isNull()) options.extraCaFile = m_server->caCertificatePath();
    m_library = std::make_unique<LinuxUpdateLibrary>(std::move(options));
    m_library->setAppDetails(QStringLiteral("Norvane"), QStringLiteral("Keldora"), kRunning);
    m_library->setAppBuildVersion(QStringLiteral("24"));
    if (group.isEmpty()) {
      // A fresh group: the settings file outlives the test (a second run shares the home folder).
      group = QStringLiteral("UpdatesTest%1").arg(++m_settingsGroups);
      QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Norvane"),
                QStringLiteral("Keldora"))
          .remove(group);
    }
    m_library->setSettingsPath(group);
    m_library->setLanguage(QStringLiteral("pt_BR"));
    m_library->setAppcastUrl(m_server->appcastUrl());
    m_library->setEdDsaPublicKey(m_publicKey);
    m_library->setUpdateCheckInterval(21600);
    m_library->setCanShutdownCallback([log = m_log, installed = installedCopy()] {
      const std::lock_guard lock(log->mutex);
      log->calls << QStringLiteral("canShutdown");
      log->onUiThread |= QThread::currentThread() == qApp->thread();
      log->installedWhenAsked = QFile::exists(installed);
      return log->answer.load();
    });
    m_library->setShutdownRequestCallback([log = m_log, installed = installedCopy()] {
      const std::lock_guard lock(log->mutex);
      log->calls << QStringLiteral("shutdownRequest");
      log->onUiThread |= QThread::currentThread() == qApp->thread();
      log->installedAtShutdown = readFile(installed);
    });
    return *m_library;
  }
  UpdateWindowModel& model() { return m_library->windowModel(); }
  QStringList calls() {
    const std::lock_guard lock(m_log->mutex);
    return m_log->calls;
  }
  // The private folders of downloads still on disk.
  QStringList downloadFolders() const {
    return QDir(temporaryDir()).entryList({QStringLiteral("keldora-update-*")}, QDir::Dirs | QDir::Hidden);
  }
  // Checks with the window and waits for the offer of `version`.
  void openOffer(const QString& version = kNewer) {
    m_library->checkUpdateWithUi();
    QTRY_COMPARE(model().stage(), Stage::Offer);
    QCOMPARE(model().newVersion(), version);
  }

 private slots:
  void initTestCase() {
    prepareQuickTests();
    QVERIFY(m_root.isValid());
    QVERIFY(QDir(m_root.path()).mkpath(QStringLiteral("updates")));
    QVERIFY(QDir(m_root.path()).mkpath(QStringLiteral("source")));
    QVERIFY(QDir(m_root.path()).mkpath(temporaryDir()));
    // Downloads go to a folder of this test, where what they leave behind can be seen.
    qputenv("TMPDIR", temporaryDir().toUtf8());
    m_server = std::make_unique<TestServer>(TestServerOptions{.updatesDir = updatesDir()});
    QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
    m_publicKey = m_server->makeUpdateKey(keyFile());
    QCOMPARE(m_publicKey.size(), 44);
    QVERIFY(!m_server->makeUpdateKey(otherKeyFile()).isEmpty());
  }

  void init() {
    m_log = std::make_shared<CallbackLog>();
    QDir updates(updatesDir());
    for (const QString& name : updates.entryList(QDir::Files)) QVERIFY(updates.remove(name));
    QFile::remove(installedCopy());
  }

  void cleanup() {
    if (m_library) m_library->cleanup();
    m_library.reset();
    QVERIFY2(downloadFolders().isEmpty(), "a download left its folder behind");
  }

  // The whole way: the offer with its notes, the download, the check, the question to the app from
  // the library's own thread, the installer, and only then the request to close.
  void installsOnlyAfterTheAppAgrees() {
    const QByteArray package = publish(kNewer, keyFile());
    QVERIFY(!package.isEmpty());
    library().init();
    QList<Stage> stages;
    connect(&model(), &UpdateWindowModel::changed, this, [&] {
      if (stages.isEmpty() || stages.last() != model().stage()) stages << model().stage();
    });
    openOffer();
    QCOMPARE(model().notes(), kNotes);
    QVERIFY(m_library->isWindowShown());

    model().pressPrimary();
    QTRY_COMPARE_WITH_TIMEOUT(model().stage(), Stage::Installed, 20000);
    QCOMPARE(stages, (QList<Stage>{Stage::Checking, Stage::Offer, Stage::Downloading, Stage::Verifying,
                                   Stage::WaitingToClose, Stage::Installing, Stage::Installed}));
    QCOMPARE(calls(), (QStringList{QStringLiteral("canShutdown"), QStringLiteral("shutdownRequest")}));
    QVERIFY(!m_log->onUiThread);
    QVERIFY(!m_log->installedWhenAsked);
    QCOMPARE(m_log->installedAtShutdown, package);
    QCOMPARE(readFile(installedCopy()), package);
    // The installer got the package as its owner alone may read it ("cp --preserve=mode").
    const QFileDevice::Permissions mode = QFile::permissions(installedCopy());
    QCOMPARE(mode & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  }

  // The app cannot close now: nothing is installed and the window says why; the verified package
  // is kept, so "Tentar novamente" asks again without downloading it again.
  void appBusyInstallsNothingAndKeepsThePackage() {
    const QByteArray package = publish(kNewer, keyFile());
    m_log->answer = false;
    library().init();
    openOffer();
    model().pressPrimary();
    QTRY_COMPARE_WITH_TIMEOUT(model().stage(), Stage::AppBusy, 20000);
    QCOMPARE(model().message(),
             QStringLiteral("O Keldora está ocupado. Termine o que está em andamento e tente novamente."));
    QCOMPARE(model().primaryText(), QStringLiteral("Tentar novamente"));
    QVERIFY(m_library->isWindowShown());
    QCOMPARE(calls(), QStringList{QStringLiteral("canShutdown")});
    QVERIFY(!QFile::exists(installedCopy()));
    // The kept package's folder is its owner's alone.
    QCOMPARE(downloadFolders().size(), 1);
    const QFileDevice::Permissions mode =
        QFile::permissions(QDir(temporaryDir()).filePath(downloadFolders().first()));
    QCOMPARE(mode & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // The service no longer has the package: the next try can only use the one kept.
    QVERIFY(QFile::remove(servedPackage(kNewer)));
    m_log->answer = true;
    model().pressPrimary();
    QTRY_COMPARE_WITH_TIMEOUT(model().stage(), Stage::Installed, 20000);
    QCOMPARE(readFile(installedCopy()), package);
    QCOMPARE(calls(), (QStringList{QStringLiteral("canShutdown"), QStringLiteral("canShutdown"),
                                   QStringLiteral("shutdownRequest")}));
  }

  // An installer that fails or cannot be started: the window says so, the app is not asked to
  // close, and "Tentar novamente" runs the installer again with the package kept.
  void installerFailures_data() {
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<QString>("message");
    QTest::newRow("exits with 1")
        << QStringList{QStringLiteral("/bin/false"), QStringLiteral("{package}")}
        << QStringLiteral("O instalador do sistema terminou sem concluir a instalação (código 1).");
    QTest::newRow("no such program")
        << QStringList{path(QStringLiteral("no-installer")), QStringLiteral("{package}")}
        << QStringLiteral("O instalador do sistema não pôde ser iniciado. Nada foi instalado.");
  }
  void installerFailures() {
    QFETCH(QStringList, command);
    QFETCH(QString, message);
    publish(kNewer, keyFile());
    LinuxUpdateOptions options;
    options.installCommand = command;
    library(std::move(options)).init();
    openOffer();
    model().pressPrimary();
    QTRY_COMPARE_WITH_TIMEOUT(model().stage(), Stage::Failed, 20000);
    QCOMPARE(model().message(), message);
    QCOMPARE(calls(), QStringList{QStringLiteral("canShutdown")});
    QCOMPARE(downloadFolders().size(), 1);

    model().pressPrimary();
    QTRY_COMPARE(calls().size(), 2);
    QTRY_COMPARE(model().stage(), Stage::Failed);
  }

  // A package that is not exactly the signed one is refused with a clear sentence: deleted,
  // never handed over, and the app is not even asked to close.
  void refusesPackages_data() {
    QTest::addColumn<QString>("alteration");
    QTest::addColumn<QString>("message");
    const QString discarded = QStringLiteral(" Ele foi descartado e nada foi instalado.");
    const QString badSignature =
        QStringLiteral("A assinatura do pacote não confere com a chave de atualização do Keldora.") +
        discarded;
    QTest::newRow("one byte flipped") << QStringLiteral("flip") << badSignature;
    QTest::newRow("signed by another key") << QStringLiteral("other key") << badSignature;
    QTest::newRow("shorter than announced")
        << QStringLiteral("announce more")
        << QStringLiteral("O pacote recebido está incompleto.") + discarded;
    QTest::newRow("longer than announced")
        << QStringLiteral("announce less")
        << QStringLiteral("O pacote recebido é maior do que o anunciado.") + discarded;
    QTest::newRow("over the size limit")
        << QStringLiteral("limit")
        << QStringLiteral(
               "O pacote anunciado tem 300,0 kB, mais do que o limite de 200,0 kB. Nada foi baixado.");
  }
  void refusesPackages() {
    QFETCH(QString, alteration);
    QFETCH(QString, message);
    const QString key = alteration == QStringLiteral("other key") ? otherKeyFile() : keyFile();
    const QByteArray package = publish(kNewer, key);
    QVERIFY(!package.isEmpty());
    const QString length = QStringLiteral("length=\"%1\"").arg(package.size());
    if (alteration == QStringLiteral("flip")) {
      QByteArray altered = package;
      altered[altered.size() / 2] = static_cast<char>(altered[altered.size() / 2] ^ 0x01);
      QVERIFY(writeFile(servedPackage(kNewer), altered));
    } else if (alteration == QStringLiteral("announce more")) {
      editAppcast(length, QStringLiteral("length=\"%1\"").arg(package.size() + 1));
    } else if (alteration == QStringLiteral("announce less")) {
      editAppcast(length, QStringLiteral("length=\"%1\"").arg(package.size() - 1));
    }
    LinuxUpdateOptions options;
    if (alteration == QStringLiteral("limit")) options.packageSizeLimit = 200 * 1024;
    library(std::move(options)).init();
    openOffer();

    model().pressPrimary();
    QTRY_COMPARE_WITH_TIMEOUT(model().stage(), Stage::Refused, 20000);
    QCOMPARE(model().message(), message);
    QVERIFY(m_library->isWindowShown());
    QVERIFY(calls().isEmpty());
    QVERIFY(!QFile::exists(installedCopy()));
    QVERIFY(downloadFolders().isEmpty());
    // "Fechar" closes the window.
    model().pressPrimary();
    QVERIFY(!m_library->isWindowShown());
  }

  // Nothing newer than the running version: the window says so with the version; an automatic
  // check shows nothing at all.
  void sameOrOlderOffersNothing() {
    publish(kRunning, keyFile());
    publish(QStringLiteral("0.8.1+23"), keyFile());
    publish(QStringLiteral("0.8.2+23"), keyFile());
    library().init();
    m_library->checkUpdateWithUi();
    QTRY_COMPARE(model().stage(), Stage::UpToDate);
    QCOMPARE(model().currentVersion(), kRunning);
    QVERIFY(m_library->isWindowShown());
    model().pressPrimary();
    QVERIFY(!m_library->isWindowShown());
    QVERIFY(calls().isEmpty());
  }

  // Automatic checks: the first soon after init when none ran within the interval, then one per
  // interval; one that finds nothing shows nothing, one that finds a version opens the offer. The
  // choice is kept in the settings, and a later start waits for the interval to pass.
  void automaticChecks() {
    publish(kRunning, keyFile());
    ManualClock clock;
    LinuxUpdateOptions options;
    options.clock = &clock;
    LinuxUpdateLibrary& updates = library(std::move(options));
    const QString group = QStringLiteral("UpdatesTest%1").arg(m_settingsGroups);
    const UpdateSettings settings(group);
    QVERIFY(!updates.automaticCheckForUpdates());
    updates.setAutomaticCheckForUpdates(true);
    QVERIFY(updates.automaticCheckForUpdates());
    updates.init();

    clock.advance(4000);
    QTest::qWait(300);
    QVERIFY(!settings.lastCheckMs());
    clock.advance(1000);
    QTRY_COMPARE(settings.lastCheckMs(), std::optional<qint64>(clock.nowMs()));
    QVERIFY(!updates.isWindowShown());

    publish(kNewer, keyFile());
    const qint64 firstCheck = clock.nowMs();
    clock.advance(qint64{21600} * 1000 - 1);
    QTest::qWait(300);
    QCOMPARE(settings.lastCheckMs(), std::optional<qint64>(firstCheck));
    clock.advance(1);
    QTRY_VERIFY(updates.isWindowShown());
    QCOMPARE(model().stage(), Stage::Offer);
    QCOMPARE(model().newVersion(), kNewer);
    updates.cleanup();

    // Another start with the same settings: the last check is recent, so the next waits for it.
    const qint64 lastCheck = *settings.lastCheckMs();
    clock.advance(qint64{3600} * 1000);
    LinuxUpdateOptions again;
    again.clock = &clock;
    library(std::move(again), group);
    QVERIFY(m_library->automaticCheckForUpdates());
    m_library->init();
    clock.advance(qint64{5 * 3600} * 1000 - 1);
    QTest::qWait(300);
    QCOMPARE(settings.lastCheckMs(), std::optional<qint64>(lastCheck));
    clock.advance(1);
    QTRY_VERIFY(m_library->isWindowShown());

    // Switching off is kept in the settings.
    m_library->setAutomaticCheckForUpdates(false);
    QVERIFY(!UpdateSettings(group).automatic());
  }

  // A check that cannot read a feed says why, and "Tentar novamente" checks again.
  void checkFailures_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");
    QTest::newRow("no feed") << QStringLiteral("missing")
                             << QStringLiteral("O servidor de atualizações respondeu com o código 404.");
    QTest::newRow("not XML") << QStringLiteral("garbage")
                             << QStringLiteral("O feed de atualizações não é um XML válido.");
    QTest::newRow("service's CA not trusted")
        << QStringLiteral("untrusted")
        << QStringLiteral("A conexão segura com o servidor de atualizações não pôde ser verificada.");
    QTest::newRow("feed over HTTP") << QStringLiteral("http")
                                    << QStringLiteral("O endereço das atualizações deve usar HTTPS.");
    QTest::newRow("no update key") << QStringLiteral("no key")
                                   << QStringLiteral(
                                          "A chave que verifica as atualizações não está configurada.");
  }
  void checkFailures() {
    QFETCH(QString, fault);
    QFETCH(QString, message);
    if (fault == QStringLiteral("garbage")) QVERIFY(writeFile(appcast(), "<rss version=\"2.0\"><channel>"));
    LinuxUpdateOptions options;
    if (fault == QStringLiteral("untrusted")) options.extraCaFile = QStringLiteral("");
    LinuxUpdateLibrary& updates = library(std::move(options));
    if (fault == QStringLiteral("http")) {
      QUrl url = m_server->appcastUrl();
      url.setScheme(QStringLiteral("http"));
      updates.setAppcastUrl(url);
    }
    if (fault == QStringLiteral("no key")) updates.setEdDsaPublicKey(QString());
    updates.init();
    updates.checkUpdateWithUi();
    QTRY_COMPARE_WITH_TIMEOUT(model().stage(), Stage::CheckFailed, 20000);
    QCOMPARE(model().message(), message);
    QCOMPARE(model().primaryText(), QStringLiteral("Tentar novamente"));

    if (fault != QStringLiteral("missing") && fault != QStringLiteral("garbage")) return;
    QFile::remove(appcast());
    publish(kNewer, keyFile());
    model().pressPrimary();
    QTRY_COMPARE(model().stage(), Stage::Offer);
  }

  // The package's address may redirect to another HTTPS address, never to plain HTTP.
  void redirects_data() {
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<Stage>("outcome");
    QTest::newRow("to HTTPS") << QStringLiteral("https") << Stage::Installed;
    QTest::newRow("to HTTP") << QStringLiteral("http") << Stage::Failed;
  }
  void redirects() {
    QFETCH(QString, scheme);
    QFETCH(Stage, outcome);
    const QByteArray package = publish(kNewer, keyFile());
    TestCertificates certificates;
    QVERIFY(certificates.isValid());
    TlsPeer peer(certificates);
    QVERIFY(peer.isListening());
    QUrl target = QUrl(m_server->appcastUrl()).resolved(QUrl(packageName(kNewer)));
    target.setScheme(scheme);
    peer.setAnswer({replyHead(302, {}, 0, "Location: " + target.toEncoded() + "\r\n")});
    editAppcast(QStringLiteral("https://127.0.0.1:%1/updates/").arg(m_server->port()),
                peer.baseUrl() + QStringLiteral("/updates/"));
    QVERIFY(startTrustingServiceAnd(certificates));
    openOffer();

    model().pressPrimary();
    QTRY_COMPARE_WITH_TIMEOUT(model().stage(), outcome, 20000);
    QCOMPARE(peer.requests().size(), 1);
    if (outcome == Stage::Installed) {
      QCOMPARE(readFile(installedCopy()), package);
      return;
    }
    QCOMPARE(model().message(),
             QStringLiteral("O servidor de atualizações redirecionou para um endereço sem HTTPS."));
    QVERIFY(calls().isEmpty());
    QVERIFY(!QFile::exists(installedCopy()));
  }

  // cleanup() in the middle of a download ends it: the window goes, the partial file is deleted
  // and nothing is called back afterwards.
  void cleanupEndsADownload() {
    publish(kNewer, keyFile());
    TestCertificates certificates;
    QVERIFY(certificates.isValid());
    TlsPeer peer(certificates);
    QVERIFY(peer.isListening());
    // A package of 400 MiB that arrives slowly, without end.
    peer.setAnswer({replyHead(200, "application/octet-stream", qint64{400} << 20), QByteArray(4096, 'k'),
                    false, 0, true});
    editAppcast(QStringLiteral("https://127.0.0.1:%1/updates/").arg(m_server->port()),
                peer.baseUrl() + QStringLiteral("/updates/"));
    editAppcast(QStringLiteral("length=\"%1\"").arg(300 * 1024),
                QStringLiteral("length=\"%1\"").arg(qint64{400} << 20));
    QVERIFY(startTrustingServiceAnd(certificates));
    openOffer();
    model().pressPrimary();
    QTRY_VERIFY(model().progress() > 0.0);
    QCOMPARE(downloadFolders().size(), 1);

    m_library->cleanup();
    QVERIFY(!m_library->isWindowShown());
    QVERIFY(downloadFolders().isEmpty());
    QTest::qWait(300);
    QCOMPARE(model().stage(), Stage::Downloading);
    QVERIFY(calls().isEmpty());
  }
};

QTEST_MAIN(UpdaterFlowsTest)
#include "tst_updater_flows.moc"
