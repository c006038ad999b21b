/*
 * Sets up the application: registers the QML types and applies the pt-BR locale with Qt's own
 * translations, the Material style and the bundled fonts. It then creates the session controller,
 * hands it to the root QML screen and starts it. The product environment binds the controller to
 * the build's service URLs, the application-support directory and keychain-backed stores. Teardown
 * disposes the controller before unloading the screen.
 */
#include "keldora.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickView>
#include <stdexcept>

#include "build_settings.h"
#include "session/root_press_filter.h"
#include "session/vault_screen_state.h"
#include "storage/keychain_store.h"
#include "storage/vault_cache.h"

void qml_register_types_Keldora();

namespace kd {
namespace {

void loadFonts() {
  // Every .ttf in the :/fonts resource directory is registered before the default font is set, so
  // the family name below can resolve to a bundled file.
  const QDir fonts(QStringLiteral(":/fonts"));
  for (const QString& name : fonts.entryList({QStringLiteral("*.ttf")}))
    QFontDatabase::addApplicationFont(fonts.filePath(name));
  QFont font(QStringLiteral("Manrope"));
  font.setPointSizeF(10.5);
  QGuiApplication::setFont(font);
}

// The product's environment: the service of the build settings, the per-user application-support
// directory and the operating system's secure store.
SessionEnvironment productEnvironment(MethodMessenger& messenger) {
  const BuildSettings& settings = buildSettings();
  return SessionEnvironment{
      ApiClientSettings{settings.apiBaseUrl, settings.developmentCaFile},
      VaultCache::applicationSupportDirectory(),
      [] {
        // The lambda builds fresh stores each time it is called: the PIN and device entries in the
        // secure store, and no protected store in the third slot.
        return DeviceAccess::Stores{std::make_unique<KeychainStore>(QStringLiteral("keldora.pin")),
                                    std::make_unique<KeychainStore>(QStringLiteral("keldora.device")),
                                    noProtectedStore};
      },
      settings.websiteBaseUrl,
      {},
      &messenger,
  };
}

}  // namespace

Keldora::Keldora(QQuickView& view, std::unique_ptr<VaultCrypto> crypto, QStringList arguments)
    : m_view(view), m_crypto(std::move(crypto)), m_arguments(std::move(arguments)) {
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Keldora"));
  const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
  QLocale::setDefault(brazil);
  // The translator is installed only when Qt's pt-BR catalogue loads; it is a member, so it stays
  // alive while installed.
  if (m_qtTranslator.load(brazil, QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(&m_qtTranslator);
  QQuickStyle::setStyle(QStringLiteral("Material"));
  loadFonts();
  // Registration must come before setSource, so the types exist when the engine creates the
  // screen.
  qml_register_types_Keldora();

  // The state receives *m_crypto and the messenger's address; both members are declared before
  // m_state and so are destroyed after it.
  m_state = std::make_unique<VaultScreenState>(*m_crypto, productEnvironment(m_messenger));
  // Set before setSource, so the root object has screenState while it is first created.
  m_view.setInitialProperties({{QStringLiteral("screenState"), QVariant::fromValue(m_state.get())}});
  m_view.setSource(QUrl(QStringLiteral("qrc:/Keldora/VaultScreen.qml")));
  if (m_view.status() != QQuickView::Ready || !m_view.rootObject())
    throw ScreenCreationFailure("a tela principal não pôde ser criada");
  m_state->lifecycle().follow(m_view);
  m_pressFilter = std::make_unique<RootPressFilter>(*m_state);
  m_view.installEventFilter(m_pressFilter.get());
  // Starting comes last, once the screen, the lifecycle link and the press filter are all in
  // place.
  m_state->start();
}

Keldora::~Keldora() {
  // The screen goes away first, then the controller it draws from.
  m_state->dispose();
  m_view.setSource(QUrl());
  m_view.engine()->clearComponentCache();
}

}  // namespace kd
