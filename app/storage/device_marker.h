#pragma once

#include <QString>

namespace kd {

// What the device marker file says: the e-mail typed at sign-in and whether the saved access
// holds the vault root key. Nothing in it is secret.
struct DeviceMarkerContent {
  QString email;
  bool vaultReady = false;
};

// The handle of the device marker file "device-access.json" in the given directory. Creating
// the handle touches no file.
class DeviceMarker {
 public:
  explicit DeviceMarker(const QString& directory);

  QString path() const;
  bool exists() const;
  // Narrows the directory and the file to their owner, then decodes the file; an absent or
  // non-text "email" reads as "", and only a boolean true "vault_ready" counts. A file that
  // cannot be read or is not a JSON object raises.
  DeviceMarkerContent read() const;
  // Creates the directory if missing and writes {"email", "vault_ready"}, flushed to disk and
  // readable by its owner only.
  void write(const DeviceMarkerContent& content) const;
  // Deletes the file if it exists.
  void remove() const;

 private:
  QString m_directory;
};

}  // namespace kd
