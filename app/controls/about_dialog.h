#pragma once

#include <QtQml/qqmlregistration.h>
#include <QString>
#include <functional>

#include "dialog_model.h"

namespace kd {

// The about dialog: what protects the vault, the version, and two pages of the product website.
class AboutDialogModel : public kd::DialogModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("created by the account menu")
  Q_PROPERTY(QString version READ version CONSTANT)

 public:
  // `openPage` opens a path of the product website in the system's browser.
  AboutDialogModel(QString version, std::function<void(const QString&)> openPage, QObject* parent = nullptr);

  const QString& version() const { return m_version; }

  Q_INVOKABLE void openPrivacyPage() const;
  Q_INVOKABLE void openHelpPage() const;

 private:
  QString m_version;
  std::function<void(const QString&)> m_openPage;
};

}  // namespace kd
