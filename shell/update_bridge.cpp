/*
 * Links the update library, which calls back on its own thread, to the UI thread and to the app
 * module on the "keldora/updates" channel. canShutdown registers one pending Request and posts
 * forwardPendingQuestion to the UI thread, which asks the module "prepareForUpdate"; the module's
 * reply answers the Request while the library thread waits, up to the timeout. shutdownRequest
 * posts closeWindow the same way. The constructor publishes the bridge in g_bridge and the
 * destructor clears it and answers any pending question "no"; the library is initialized only by
 * start and cleaned up only when start ran.
 */
#include "update_bridge.h"

#include <QCoreApplication>
#include <QSettings>
#include <QVariantMap>
#include <QWindow>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace kd {
namespace {

// One can-shutdown question: answered once; a later answer changes nothing.
struct Request {
  std::mutex mutex;
  // Wakes the library thread that is waiting in canShutdown.
  std::condition_variable answeredSignal;
  bool answered = false;
  bool answer = false;

  void reply(bool value) {
    {
      const std::lock_guard lock(mutex);
      // The first answer wins; a reply from the module after a timeout or the destructor's "no" is
      // dropped here.
      if (answered) return;
      answer = value;
      answered = true;
    }
    // Notified after the lock is released, so the woken thread can take it at once.
    answeredSignal.notify_all();
  }
};

// Shared with the library's thread: the bridge of the window (read there only to know whether
// there is one; used on the UI thread alone), the pending question under its own lock, and how
// long a question waits.
std::atomic<UpdateBridge*> g_bridge{nullptr};
// Guards g_pending, which the library thread sets and clears and the UI thread reads.
std::mutex g_bridgeLock;
std::shared_ptr<Request> g_pending;
// Ten seconds until a bridge stores its own setting.
std::atomic<std::chrono::milliseconds::rep> g_questionTimeoutMs{10000};

// Runs `action` with the window's bridge on the UI thread, if a bridge is still there by then.
bool postToWindow(void (UpdateBridge::*action)()) {
  QCoreApplication* application = QCoreApplication::instance();
  // With no application or no bridge nothing is posted and the caller answers "no" at once.
  if (!application || !g_bridge.load()) return false;
  return QMetaObject::invokeMethod(
      application,
      [action] {
        // Checked again on the UI thread, because the bridge may be gone between posting and
        // running.
        if (UpdateBridge* bridge = g_bridge.load()) (bridge->*action)();
      },
      Qt::QueuedConnection);
}

// Called by the library on its own thread before it installs: may the program close now?
bool canShutdown() {
  auto request = std::make_shared<Request>();
  {
    const std::lock_guard lock(g_bridgeLock);
    // Only one question at a time: a second concurrent call is answered "no" at once.
    if (g_pending) return false;
    g_pending = request;
  }
  // When posting fails the answer is "no" right away, so the wait below returns at once.
  if (!postToWindow(&UpdateBridge::forwardPendingQuestion)) request->reply(false);
  bool result = false;
  {
    std::unique_lock lock(request->mutex);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(g_questionTimeoutMs.load());
    // The predicate covers spurious wake-ups; on timeout answered stays false.
    request->answeredSignal.wait_until(lock, deadline, [&request] { return request->answered; });
    // A timeout counts as "no".
    result = request->answered && request->answer;
    // Marks the question answered so a reply that arrives later does not change it.
    request->answered = true;
  }
  const std::lock_guard lock(g_bridgeLock);
  // Cleared only after the wait, so a new question can follow.
  g_pending.reset();
  return result;
}

// Called by the library on its own thread once the installer runs.
void shutdownRequest() {
  postToWindow(&UpdateBridge::closeWindow);
}

// The text after the first '+': "1.4.0+57" gives "57", and a version with no '+' gives an empty
// build number.
QString buildNumberOf(const QString& version) {
  const qsizetype plus = version.indexOf(QLatin1Char('+'));
  return plus < 0 ? QString() : version.mid(plus + 1);
}

}  // namespace

UpdateBridge::UpdateBridge(QWindow& window, MethodMessenger& messenger, UpdateLibrary& library,
                           UpdateBridgeSettings settings)
    : m_window(&window),
      m_channel(messenger, QStringLiteral("keldora/updates"), MethodMessenger::Side::Shell),
      m_library(library),
      m_settings(std::move(settings)) {
  // Makes this bridge reachable from the library's callbacks; it must be set before they can run.
  g_bridge.store(this);
  g_questionTimeoutMs.store(m_settings.questionTimeout.count());
  m_library.setAppDetails(QStringLiteral("Norvane"), QStringLiteral("Keldora"), m_settings.version);
  m_library.setAppBuildVersion(buildNumberOf(m_settings.version));
  m_library.setSettingsPath(m_settings.settingsGroup);
  m_library.setLanguage(QStringLiteral("pt_BR"));
  m_library.setAppcastUrl(m_settings.appcastUrl);
  m_library.setEdDsaPublicKey(m_settings.publicKey);
  m_library.setUpdateCheckInterval(21600);
  m_library.setCanShutdownCallback(canShutdown);
  m_library.setShutdownRequestCallback(shutdownRequest);
  // Applied before any method handler is set and before start initializes the library.
  applyFirstRunDefault();
  m_channel.setMethodCallHandler([this](const QString& method, const QVariant& argument,
                                        const MethodResult& reply) { handle(method, argument, reply); });
}

UpdateBridge::~UpdateBridge() {
  // Cleared first, so callbacks posted from now on find no bridge and do nothing.
  g_bridge.store(nullptr);
  {
    const std::lock_guard lock(g_bridgeLock);
    // Under the lock, so the waiting library thread wakes with "no" instead of waiting for the
    // timeout.
    if (g_pending) g_pending->reply(false);
  }
  // Cleanup only pairs with an init that start ran.
  if (m_started) m_library.cleanup();
  m_channel.setMethodCallHandler({});
}

void UpdateBridge::start() {
  // A second call does nothing, so the library is initialized once.
  if (m_started) return;
  m_library.init();
  m_started = true;
}

void UpdateBridge::forwardPendingQuestion() {
  std::shared_ptr<Request> request;
  {
    const std::lock_guard lock(g_bridgeLock);
    // The copied shared_ptr is held by the reply lambda, so the Request outlives canShutdown
    // resetting g_pending.
    request = g_pending;
  }
  if (!request) return;
  m_channel.invokeMethod(QStringLiteral("prepareForUpdate"), {}, [request](const MethodReply& reply) {
    // Only a successful reply carrying the boolean true counts as "yes"; errors, other types and
    // false are "no".
    request->reply(reply.kind == MethodReply::Kind::Success && reply.value.typeId() == QMetaType::Bool &&
                   reply.value.toBool());
  });
}

void UpdateBridge::closeWindow() {
  if (m_window) m_window->close();
}

// Automatic checks are on after the first start; a later choice (kept by the library) stays.
void UpdateBridge::applyFirstRunDefault() {
  QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Norvane"),
                     QStringLiteral("Keldora"));
  // When the settings cannot be written the default is not applied, since the marker could not be
  // kept.
  if (settings.status() != QSettings::NoError || !settings.isWritable()) return;
  settings.beginGroup(m_settings.settingsGroup);
  // The marker means the first run already happened, so the person's later choice is left as it
  // is.
  if (settings.contains(QStringLiteral("KeldoraConfigured"))) return;
  m_library.setAutomaticCheckForUpdates(true);
  settings.setValue(QStringLiteral("KeldoraConfigured"), 1);
}

void UpdateBridge::handle(const QString& method, const QVariant& argument, const MethodResult& reply) {
  if (method == QLatin1String("status")) {
    reply(MethodReply::success(QVariantMap{
        {QStringLiteral("automatic"), m_library.automaticCheckForUpdates()},
        {QStringLiteral("automaticTitle"), QStringLiteral("Buscar atualizações automaticamente")},
        {QStringLiteral("automaticDescription"),
         QStringLiteral(
             "Avisar quando houver uma nova versão. Confirme a instalação na janela de atualização; o "
             "pacote é verificado antes de executar.")},
        {QStringLiteral("version"), m_settings.version},
        {QStringLiteral("build"), buildNumberOf(m_settings.version)},
    }));
  } else if (method == QLatin1String("check")) {
    m_library.checkUpdateWithUi();
    reply(MethodReply::success());
  } else if (method == QLatin1String("setAutomatic")) {
    // Anything but a boolean is refused without touching the setting.
    if (argument.typeId() != QMetaType::Bool) {
      reply(MethodReply::error(QStringLiteral("INVALID_ARGUMENT"), QStringLiteral("Opção inválida")));
      return;
    }
    m_library.setAutomaticCheckForUpdates(argument.toBool());
    reply(MethodReply::success());
  } else {
    // Unknown methods get the channel's not-implemented reply.
    reply(MethodReply::notImplemented());
  }
}

}  // namespace kd
