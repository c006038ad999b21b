#pragma once

#include <QString>
#include <QStringList>

namespace kd {

// The values fixed at build time (CMake cache variables); there is no configuration file.
struct BuildSettings {
  QString apiBaseUrl;
  QString websiteBaseUrl;
  QString appcastUrl;
  QString updatePublicKey;
  QString version;
  // Development builds only: an extra CA certificate the API client and the update download
  // trust; empty otherwise.
  QString developmentCaFile;
  // The installer of a verified update package: the program, then its arguments, where
  // "{package}" stands for the package's absolute path.
  QStringList updateInstallCommand;
};

const BuildSettings& buildSettings();

}  // namespace kd
