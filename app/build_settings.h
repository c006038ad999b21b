#pragma once

#include <QString>

namespace kd {

// The values fixed at build time (CMake cache variables); there is no configuration file.
struct BuildSettings {
  QString apiBaseUrl;
  QString websiteBaseUrl;
  QString appcastUrl;
  QString updatePublicKey;
  QString version;
  // Development builds only: an extra CA certificate the API client trusts; empty otherwise.
  QString developmentCaFile;
};

const BuildSettings& buildSettings();

}  // namespace kd
