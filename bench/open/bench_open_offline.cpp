// Opening a data directory's offline copy as a whole process, the way a person does on a machine
// without the service: the offline entry, then the vault password; then every title is listed.
// Paired with another password manager listing the same entries, it compares whole-process times.
//
//   bench_open_offline prepare DIR [--items N]   a data directory with N realistic items (10,000)
//   bench_open_offline open DIR [--memory]       vault password on standard input; titles to
//                                                standard output; with --memory, the resident
//                                                memory before and after opening and the peak
//                                                to standard error

#include <sodium.h>

#include <QGuiApplication>
#include <cstdio>
#include <iostream>
#include <string>

#include "await_task.h"
#include "core/json_fields.h"
#include "crypto/vault_crypto.h"
#include "offline_session.h"
#include "prepare_data_dir.h"
#include "realistic_vault.h"
#include "resident_memory.h"
#include "session/vault_screen_state.h"

using namespace kd;

namespace {

int usage() {
  std::fputs(
      "usage: bench_open_offline prepare DIR [--items N]\n"
      "       bench_open_offline open DIR [--memory]   (vault password on standard input)\n",
      stderr);
  return 2;
}

// The first line of standard input, without its line end.
SecretBytes passwordFromInput() {
  std::string line;
  std::getline(std::cin, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  SecretBytes password = SecretBytes::fromText(line);
  sodium_memzero(line.data(), line.size());
  return password;
}

double mebibytes(long kib) {
  return static_cast<double>(kib) / 1024.0;
}

int openDataDirectory(const QString& directory, bool reportMemory) {
  SecretBytes password = passwordFromInput();
  VaultCrypto crypto;
  VaultScreenState state(crypto, test::offlineSessionEnvironment(directory));
  state.start();
  const long beforeKiB = reportMemory ? bench::residentKiB() : 0;

  test::awaitTask(state.run([&] { return state.deviceEntry().openOffline(); }));
  if (!state.offline()) {
    std::fprintf(stderr, "open: no offline copy: %s\n", qPrintable(state.message()));
    return 1;
  }
  state.setVaultSecret(std::move(password), false);
  test::awaitTask(state.run([&] { return state.signIn().unlock(); }));
  // Open as the person sees it: the workspace with its list is there.
  if (!state.vaultOpen() || !state.workspace()) {
    std::fprintf(stderr, "open: the vault stays closed: %s\n", qPrintable(state.message()));
    return 1;
  }

  std::string titles;
  for (const Json& item : state.items()) {
    const auto data = item.find("data");
    if (data != item.end()) titles += record::textOrEmpty(*data, "title");
    titles += '\n';
  }
  std::fwrite(titles.data(), 1, titles.size(), stdout);
  std::fflush(stdout);

  if (reportMemory) {
    const long afterKiB = bench::residentKiB();
    std::fprintf(stderr,
                 "resident before opening: %.1f MiB\nresident after opening: %.1f MiB (+%.1f MiB)\n"
                 "peak: %.1f MiB\n",
                 mebibytes(beforeKiB), mebibytes(afterKiB), mebibytes(afterKiB - beforeKiB),
                 mebibytes(bench::peakKiB()));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  const QStringList arguments = QCoreApplication::arguments().mid(1);
  if (arguments.size() < 2) return usage();
  const QString& command = arguments[0];
  const QString& directory = arguments[1];
  const QStringList options = arguments.mid(2);

  if (command == QLatin1String("prepare")) {
    int items = bench::kRealisticVaultItems;
    if (options.size() == 2 && options[0] == QLatin1String("--items")) {
      bool number = false;
      items = options[1].toInt(&number);
      if (!number || items < 1) return usage();
    } else if (!options.isEmpty()) {
      return usage();
    }
    return bench::prepareDataDirectory(directory, items);
  }
  if (command == QLatin1String("open")) {
    if (!options.isEmpty() && options != QStringList{QStringLiteral("--memory")}) return usage();
    return openDataDirectory(directory, !options.isEmpty());
  }
  return usage();
}
