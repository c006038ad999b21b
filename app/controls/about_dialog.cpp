/*
 * Keeps the version for display and passes the two website paths to the opener the caller gave;
 * the dialog is dismissible.
 */
#include "about_dialog.h"

namespace kd {

AboutDialogModel::AboutDialogModel(QString version, std::function<void(const QString&)> openPage,
                                   QObject* parent)
    : DialogModel(QUrl(QStringLiteral("qrc:/Keldora/AboutDialog.qml")), true, parent),
      m_version(std::move(version)),
      m_openPage(std::move(openPage)) {}

// The path is relative; the opener given at construction turns it into a page of the product
// website.
void AboutDialogModel::openPrivacyPage() const {
  m_openPage(QStringLiteral("/app/privacidade/"));
}

void AboutDialogModel::openHelpPage() const {
  m_openPage(QStringLiteral("/app/ajuda/"));
}

}  // namespace kd
