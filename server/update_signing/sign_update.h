#pragma once

#include <QString>

namespace kd::server {

// What `sign-update` publishes: a package of one version, into the feed's folder.
struct UpdateRelease {
  QString keyFile;      // the secret key (see update_key.h)
  QString packagePath;  // its file name must be a feed file name
  QString version;      // "MAJOR.MINOR.PATCH+BUILD", each part 1 to 9 digits
  QString updatesDir;   // created when missing
  QString baseUrl;      // "https://HOST[:PORT]"; the package is at BASE/updates/<file name>
  QString notes;        // plain text
};

// Copies the package into the feed's folder, signs its bytes and writes the appcast with the
// version's item (replacing an item of the same version). Every input is checked before anything is
// written; std::runtime_error with a sentence for the operator on refusal or failure.
void publishUpdate(const UpdateRelease& release);

}  // namespace kd::server
