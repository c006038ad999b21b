/*
 * Drives the Linux update flow on the UI thread as a small state machine: idle, checking the feed,
 * downloading and verifying a package, or handing it to the installer. Each flow runs as a
 * detached coroutine tagged with the current ticket. abandon, cleanup and every new flow move the
 * ticket on, so a coroutine that resumes later sees a stale ticket and changes nothing. Automatic
 * checks are timed through the clock from the last successful check and the interval. Window
 * requests come back through onRequested, and hand-over reports through onHandover, which filters
 * them by the ticket they started with.
 */
#include "updater/linux_update_library.h"

#include <QQuickView>
#include <QWindow>
#include <QtDebug>
#include <algorithm>

#include "core/clock.h"
#include "core/detached_task.h"
#include "core/failures.h"
#include "updater/installer_run.h"
#include "updater/update_window.h"

namespace kd {
namespace {

using Stage = UpdateWindowModel::Stage;

// The first automatic check waits this long after init, so that it never slows the app's start.
constexpr qint64 kFirstCheckDelayMs = 5000;
// The shortest check interval, one minute; setUpdateCheckInterval raises any lower value to it.
constexpr qint64 kShortestIntervalMs = 60000;
// Reading the feed: at most this long without a byte, and this long in all.
constexpr TransferLimits kFeedLimits{std::chrono::seconds(20), std::chrono::seconds(60)};

QString installerFailureText(const InstallerEnd& end) {
  if (end.kind == InstallerEnd::Kind::NotStarted)
    return QStringLiteral("O instalador do sistema não pôde ser iniciado. Nada foi instalado.");
  if (end.exitCode < 0) return QStringLiteral("O instalador do sistema foi interrompido antes de concluir.");
  return QStringLiteral("O instalador do sistema terminou sem concluir a instalação (código %1).")
      .arg(end.exitCode);
}

}  // namespace

// The check interval starts at one day (86400 s) until setUpdateCheckInterval sets another;
// without a clock in the options, the system clock is used.
LinuxUpdateLibrary::LinuxUpdateLibrary(LinuxUpdateOptions options, QObject* parent)
    : QObject(parent),
      m_options(std::move(options)),
      m_clock(m_options.clock ? *m_options.clock : Clock::system()),
      m_intervalMs(qint64{86400} * 1000),
      m_network(m_options.extraCaFile),
      m_handover(*this) {
  connect(&m_model, &UpdateWindowModel::requested, this, &LinuxUpdateLibrary::onRequested);
}

LinuxUpdateLibrary::~LinuxUpdateLibrary() {
  // cleanup returns at once when it already ran, so an explicit call before destruction does
  // nothing twice.
  cleanup();
}

void LinuxUpdateLibrary::setAppDetails(const QString& /*company*/, const QString& /*application*/,
                                       const QString& version) {
  m_version = version;
}

void LinuxUpdateLibrary::setAppBuildVersion(const QString& build) {
  m_build = build;
}

void LinuxUpdateLibrary::setSettingsPath(const QString& group) {
  m_settings.setGroup(group);
}

void LinuxUpdateLibrary::setLanguage(const QString& /*language*/) {}

void LinuxUpdateLibrary::setAppcastUrl(const QUrl& url) {
  m_appcastUrl = url;
}

void LinuxUpdateLibrary::setEdDsaPublicKey(const QString& base64) {
  m_publicKey = base64;
}

void LinuxUpdateLibrary::setUpdateCheckInterval(int seconds) {
  // Multiplied in qint64, so large values do not overflow int: 30 seconds becomes 60000 ms and
  // 3600 becomes 3600000 ms. The schedule is then recomputed at once.
  m_intervalMs = std::max(qint64{seconds} * 1000, kShortestIntervalMs);
  armAutomaticChecks();
}

void LinuxUpdateLibrary::setCanShutdownCallback(std::function<bool()> callback) {
  m_callbacks.canShutdown = std::move(callback);
}

void LinuxUpdateLibrary::setShutdownRequestCallback(std::function<void()> callback) {
  m_callbacks.shutdownRequest = std::move(callback);
}

void LinuxUpdateLibrary::setAutomaticCheckForUpdates(bool automatic) {
  m_settings.setAutomatic(automatic);
  armAutomaticChecks();
}

bool LinuxUpdateLibrary::automaticCheckForUpdates() const {
  return m_settings.automatic();
}

void LinuxUpdateLibrary::init() {
  // Repeated calls, and any call after cleanup, do nothing; automatic checks are scheduled only
  // from here on.
  if (m_initialized || m_cleanedUp) return;
  m_initialized = true;
  armAutomaticChecks();
}

void LinuxUpdateLibrary::checkUpdateWithUi() {
  if (m_cleanedUp) return;
  switch (m_work) {
    case Work::Checking:
      // A running automatic check becomes a visible one, so its outcome is shown, including up to
      // date or failure.
      m_checkShowsWindow = true;
      m_model.showChecking(m_version);
      showWindow();
      return;
    case Work::Downloading:
    case Work::HandingOver:
      showWindow();
      return;
    case Work::Idle:
      startCheck(true);
      return;
  }
}

void LinuxUpdateLibrary::cleanup() {
  if (m_cleanedUp) return;
  m_cleanedUp = true;
  // Moving the ticket makes every coroutine still in flight return without touching state.
  ++m_ticket;
  m_nextCheck.reset();
  m_network.abortAll();
  m_window.reset();
  if (m_handover.stop() && m_package) m_package->keepOnDisk();
  m_package.reset();
  m_offer.reset();
  m_work = Work::Idle;
}

void LinuxUpdateLibrary::setParentWindow(QWindow* window) {
  m_parentWindow = window;
  if (m_window) m_window->view().setTransientParent(window);
}

bool LinuxUpdateLibrary::isWindowShown() const {
  return m_window && m_window->isVisible();
}

void LinuxUpdateLibrary::armAutomaticChecks() {
  m_nextCheck.reset();
  if (!m_initialized || m_cleanedUp || !m_settings.automatic()) return;
  // Due once the interval has passed since the last check that read the feed; soon when it has
  // already passed, there was none, or the clock went back.
  qint64 delay = kFirstCheckDelayMs;
  const std::optional<qint64> last = m_settings.lastCheckMs();
  const qint64 now = m_clock.nowMs();
  // With a one-day interval and a last check 1 h ago, the delay is 23 h. With a one-minute
  // interval and a last check 4 s ago, it is max(56 s, 5 s) = 56 s. A last check in the future
  // counts as none, giving 5 s.
  if (last && *last <= now && now - *last < m_intervalMs) delay = std::max(*last + m_intervalMs - now, delay);
  scheduleAutomaticCheck(delay);
}

void LinuxUpdateLibrary::scheduleAutomaticCheck(qint64 delayMs) {
  m_nextCheck = m_clock.schedule(delayMs, [this] { runAutomaticCheck(); });
}

void LinuxUpdateLibrary::runAutomaticCheck() {
  // Rescheduled before anything else, so the next automatic check is due one interval later even
  // when this one is skipped.
  scheduleAutomaticCheck(m_intervalMs);
  // The person is already at an update: this check is skipped.
  if (m_work != Work::Idle || isWindowShown()) return;
  startCheck(false);
}

void LinuxUpdateLibrary::startCheck(bool showWindow) {
  // Any earlier flow, offer or package is dropped first, and the ticket moves on before the new
  // check takes it.
  abandon();
  m_work = Work::Checking;
  m_checkShowsWindow = showWindow;
  if (showWindow) {
    m_model.showChecking(m_version);
    this->showWindow();
  }
  detach(check(m_ticket));
}

QCoro::Task<void> LinuxUpdateLibrary::check(quint64 ticket) {
  const QPointer<LinuxUpdateLibrary> self(this);
  std::optional<AppcastItem> found;
  QString failure;
  try {
    QCoro::Task<std::optional<AppcastItem>> reading = readFeed();
    found = co_await reading;
  } catch (const Failure& refusal) {
    failure = refusal.text();
  }
  // self turns null if the library was destroyed during the await; in that case, as with a stale
  // ticket, no member is touched.
  if (!self || ticket != m_ticket) co_return;

  m_work = Work::Idle;
  if (!failure.isEmpty()) {
    if (m_checkShowsWindow) {
      m_model.showProblem(Stage::CheckFailed, failure);
      showWindow();
    } else {
      qInfo("Automatic update check failed: %s", qPrintable(failure));
    }
    co_return;
  }
  // Only a check that read the feed is recorded, so armAutomaticChecks measures the interval from
  // it. A found offer opens the window even for automatic checks, while finding nothing stays
  // silent unless the person asked.
  m_settings.setLastCheckMs(m_clock.nowMs());
  if (found) {
    m_offer = found;
    m_model.showOffer(m_version, found->version.text(), found->notes);
    showWindow();
  } else if (m_checkShowsWindow) {
    m_model.showUpToDate(m_version);
    showWindow();
  }
}

QCoro::Task<std::optional<AppcastItem>> LinuxUpdateLibrary::readFeed() {
  const std::optional<UpdateVersion> running = runningVersion();
  if (!running) throw FormatFailure(QStringLiteral("A versão deste aplicativo não pôde ser lida."));
  if (!parseUpdatePublicKey(m_publicKey))
    throw FormatFailure(QStringLiteral("A chave que verifica as atualizações não está configurada."));

  // One byte past the limit is kept, so that the feed's reader refuses it as too long.
  QByteArray feed;
  const UpdateNetwork::Receiver receive = [&feed](QByteArrayView piece) {
    // With 1048000 bytes kept and a 1000-byte piece, 577 bytes are appended, the size reaches
    // 1048577 and false is returned; parseAppcast then refuses the feed as too large.
    feed.append(piece.first(std::min(piece.size(), kAppcastSizeLimit + 1 - feed.size())));
    return feed.size() <= kAppcastSizeLimit;
  };
  QCoro::Task<UpdateNetwork::Ending> fetching = m_network.fetch(m_appcastUrl, kFeedLimits, receive);
  co_await fetching;
  co_return newestUpdate(parseAppcast(feed), *running);
}

void LinuxUpdateLibrary::startDownload() {
  // Copied, so the coroutine keeps its own item whatever later happens to m_offer.
  const AppcastItem item = *m_offer;
  ++m_ticket;
  m_work = Work::Downloading;
  m_package.reset();
  m_model.showDownloading(item.length);
  detach(download(m_ticket, item));
}

QCoro::Task<void> LinuxUpdateLibrary::download(quint64 ticket, AppcastItem item) {
  const QPointer<LinuxUpdateLibrary> self(this);
  const std::optional<UpdatePublicKey> key = parseUpdatePublicKey(m_publicKey);
  std::unique_ptr<VerifiedPackage> package;
  // Stays Failed unless the package itself was refused; that difference decides below whether the
  // offer survives for a retry.
  Stage problem = Stage::Failed;
  QString failure;
  try {
    if (!key)
      throw FormatFailure(QStringLiteral("A chave que verifica as atualizações não está configurada."));
    PackageDownload downloader(m_network, *key, m_options.packageSizeLimit);
    // Both run while this flow is the current one (an abandoned flow's transfer ends at once).
    const PackageDownload::Progress progress = [this](qint64 received) { m_model.setReceived(received); };
    const std::function<void()> verifying = [this] { m_model.showStage(Stage::Verifying); };
    QCoro::Task<std::unique_ptr<VerifiedPackage>> running = downloader.run(item, progress, verifying);
    package = co_await running;
  } catch (const PackageRefused& refusal) {
    problem = Stage::Refused;
    failure = refusal.text();
  } catch (const Failure& other) {
    failure = other.text();
  }
  // A package of an abandoned flow is deleted here, with this frame.
  if (!self || ticket != m_ticket) co_return;

  m_work = Work::Idle;
  if (!failure.isEmpty()) {
    // A refused package drops the offer, so retry has nothing to download; other failures keep it,
    // and retry downloads again.
    if (problem == Stage::Refused) m_offer.reset();
    m_model.showProblem(problem, failure);
    showWindow();
    co_return;
  }
  m_package = std::move(package);
  handOver();
}

void LinuxUpdateLibrary::handOver() {
  m_work = Work::HandingOver;
  m_model.showStage(Stage::WaitingToClose);
  showWindow();
  // This hand-over's ticket is captured, so reports that arrive after the flow was abandoned or
  // replaced are ignored.
  const quint64 ticket = m_ticket;
  m_handover.start(m_callbacks, installerCommand(m_options.installCommand, m_package->path()),
                   [this, ticket](UpdateHandover::Report report) { onHandover(ticket, report); });
}

void LinuxUpdateLibrary::onHandover(quint64 ticket, UpdateHandover::Report report) {
  if (m_cleanedUp || ticket != m_ticket) return;
  switch (report.stage) {
    // Installing only updates the window and keeps the flow in HandingOver; every other report
    // ends the flow and shows the window.
    case UpdateHandover::Stage::Installing:
      m_model.showStage(Stage::Installing);
      return;
    case UpdateHandover::Stage::AppBusy:
      m_model.showProblem(
          Stage::AppBusy,
          QStringLiteral("O Keldora está ocupado. Termine o que está em andamento e tente novamente."));
      break;
    case UpdateHandover::Stage::InstallFailed:
      m_model.showProblem(Stage::Failed, installerFailureText(report.installer));
      break;
    case UpdateHandover::Stage::Installed:
      m_model.showStage(Stage::Installed);
      break;
  }
  m_work = Work::Idle;
  showWindow();
}

void LinuxUpdateLibrary::onRequested(UpdateWindowModel::Action action) {
  switch (action) {
    case UpdateWindowModel::Action::Install:
      // Install starts a download only from an idle offer screen, so repeated presses or stale
      // buttons start nothing.
      if (m_work == Work::Idle && m_offer && m_model.stage() == Stage::Offer) startDownload();
      return;
    case UpdateWindowModel::Action::Retry:
      retry();
      return;
    case UpdateWindowModel::Action::Dismiss:
    case UpdateWindowModel::Action::Cancel:
      // During a hand-over, Dismiss and Cancel only hide the window; the flow goes on, and its
      // reports show the window again.
      if (m_work == Work::HandingOver) break;
      abandon();
      break;
    case UpdateWindowModel::Action::Hide:
      break;
  }
  if (m_window) m_window->hide();
}

void LinuxUpdateLibrary::retry() {
  if (m_work != Work::Idle) return;
  switch (m_model.stage()) {
    case Stage::CheckFailed:
      startCheck(true);
      return;
    case Stage::AppBusy:
    case Stage::Failed:
      // The verified package is kept for another hand-over; without one, the download starts again.
      if (m_package) {
        handOver();
      } else if (m_offer) {
        startDownload();
      }
      return;
    default:
      return;
  }
}

void LinuxUpdateLibrary::abandon() {
  ++m_ticket;
  m_work = Work::Idle;
  m_offer.reset();
  m_package.reset();
  // Every transfer of the abandoned flow ends now; its coroutine sees the new ticket.
  m_network.abortAll();
}

void LinuxUpdateLibrary::showWindow() {
  if (m_cleanedUp) return;
  // Created lazily on first show; after cleanup, no window is made again.
  if (!m_window) {
    m_window = std::make_unique<UpdateWindow>(m_model);
    m_window->view().setTransientParent(m_parentWindow);
  }
  m_window->show();
}

std::optional<UpdateVersion> LinuxUpdateLibrary::runningVersion() const {
  // "1.2.3+45" is parsed as it is; "1.2.3" with build "45" becomes "1.2.3+45".
  if (m_version.contains(QLatin1Char('+'))) return UpdateVersion::parse(m_version);
  return UpdateVersion::parse(m_version + QLatin1Char('+') + m_build);
}

}  // namespace kd
