// Importing a CSV of the browser layout into a new vault on a reference service on loopback,
// through the import dialog's run and the normal item saving (rows per second), and exporting the
// realistic vault of 10,000 items (its live entries and folders) through the export dialog:
// encrypted (Argon2id, sealing, writing the file) and as the plain CSV.
#include <benchmark/benchmark.h>
#include <QFile>
#include <QTemporaryDir>

#include "await_task.h"
#include "realistic_vault.h"
#include "session_device.h"
#include "transfer/dialogs/export_dialog.h"
#include "transfer/dialogs/import_dialog.h"

using namespace kd;
using namespace kd::test;

namespace {

// Function-local statics start the shared loopback service once for every benchmark; if that start
// failed, each later call stops the run with the service's error.
TestServer& server() {
  static TestServer instance;
  static const bool started = instance.start();
  if (!started) qFatal("service: %s", qPrintable(instance.errorString()));
  return instance;
}

// Writes a header and `rows` numbered rows; the password and note are quoted because they hold a
// comma or a space, so the import must handle quoted fields.
QString writeCsv(const QTemporaryDir& dir, int rows) {
  QByteArray csv = "name,url,username,password,note\n";
  for (int i = 0; i < rows; ++i)
    csv +=
        QStringLiteral("Item %1,https://site%1.example,usuario%1,\"senha,%1\",\"nota %1\"\n").arg(i).toUtf8();
  const QString path = dir.filePath(QStringLiteral("linhas.csv"));
  QFile file(path);
  // A short write is fatal, since a partial file would import fewer rows than asked.
  if (!file.open(QIODevice::WriteOnly) || file.write(csv) != csv.size()) qFatal("cannot write the CSV");
  return path;
}

// Setting up an account, device and dialog is paused, so the timing covers only reading the file
// and running the import.
void BM_ImportCsvRows(benchmark::State& run) {
  const int rows = static_cast<int>(run.range(0));
  QTemporaryDir dir;
  const QString path = writeCsv(dir, rows);
  // Counting accounts keeps each email unique across iterations, and the row count in the email
  // keeps the 500 and 5000 runs apart.
  int account = 0;
  for (auto _ : run) {
    run.PauseTiming();
    // A new account each time: the rows are new to its vault.
    const QString email = QStringLiteral("importa%1-%2@example.com").arg(rows).arg(++account);
    server().addAccount(email, QStringLiteral("senha de entrada longa"));
    SessionDevice device(server());
    signIn(device, email, QStringLiteral("senha de entrada longa"));
    VaultScreenState& state = device.state();
    ImportDialogModel dialog(state.importActions());
    dialog.setFilePath(path);
    run.ResumeTiming();
    awaitTask(dialog.readTask(QString()));
    awaitTask(dialog.runTask(), 24 * 3600 * 1000);
    run.PauseTiming();
    // A vault whose item count differs from `rows` marks the run as failed, with the dialog's
    // result text as the reason.
    if (static_cast<int>(state.items().size()) != rows)
      run.SkipWithError(
          qPrintable(QStringLiteral("imported %1: %2").arg(state.items().size()).arg(dialog.resultText())));
    run.ResumeTiming();
  }
  // A rate counter divides rows times iterations by the elapsed time: 5000 rows imported in 10 s
  // gives 500 rows_per_s.
  run.counters["rows_per_s"] =
      benchmark::Counter(double(rows) * double(run.iterations()), benchmark::Counter::kIsRate);
}

// Each iteration builds a new dialog over the same loaded vault; `prove` is a coroutine that
// returns at once, so no owner check is timed.
void exportVault(benchmark::State& run, const QString& format) {
  const Json& items = bench::realisticVault();
  VaultCrypto crypto;
  QTemporaryDir dir;
  qint64 bytes = 0;
  int exported = 0;
  for (auto _ : run) {
    ExportActions actions;
    actions.items = &items;
    actions.crypto = &crypto;
    actions.proofKind = owner_proof::kConfirm;
    actions.prove = [](QString) -> QCoro::Task<void> { co_return; };
    ExportDialogModel dialog(std::move(actions), dir.path());
    dialog.setFormat(format);
    const QString password = QStringLiteral("senha da exportação forte");
    if (!dialog.submit(password, password, QString())) run.SkipWithError("fields refused");
    awaitTask(dialog.writeTask());
    if (dialog.step() != QLatin1String("done")) run.SkipWithError(qPrintable(dialog.errorText()));
    // The size and count come from the last iteration's file.
    bytes = QFile(dialog.filePath()).size();
    exported = dialog.itemCount();
  }
  run.counters["items_per_s"] =
      benchmark::Counter(double(exported) * double(run.iterations()), benchmark::Counter::kIsRate);
  // Bytes over 1048576 give MiB: 3,145,728 bytes reads as 3.0.
  run.counters["file_MiB"] = double(bytes) / 1048576.0;
}

void BM_ExportEncrypted(benchmark::State& run) {
  exportVault(run, QStringLiteral("encrypted"));
}
void BM_ExportCsv(benchmark::State& run) {
  exportVault(run, QStringLiteral("csv"));
}

}  // namespace

// Real time is used because the import mostly waits on the service across threads.
BENCHMARK(BM_ImportCsvRows)->Arg(500)->Arg(5000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_ExportEncrypted)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportCsv)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
