// Shows the import or export dialog in one of its steps over sample data, for a screenshot, set
// up the way the application sets up its window:
// `transfer_showcase arquivo|senha|previa|importando|concluida|exportar|exportar-pin|csv|texto-aberto`.
#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>

#include "crypto/vault_crypto.h"
#include "dialog_showcase.h"
#include "transfer_samples.h"

using namespace kd;

int main(int argc, char** argv) {
  QGuiApplication application(argc, argv);
  // With no argument the showcase opens the import preview ("previa").
  const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("previa");
  test::DialogShowcase showcase;
  if (!showcase.open()) return 1;
  QQuickView& view = showcase.view;

  // The sample CSV is written to a real temporary file so the import dialog reads it the same way
  // it reads a user's file.
  QTemporaryDir files;
  const QString csvPath = files.filePath(QStringLiteral("exportado-do-navegador.csv"));
  QFile csv(csvPath);
  if (!csv.open(QIODevice::WriteOnly)) return 1;
  csv.write(test::sampleCsv());
  csv.close();
  VaultCrypto crypto;
  Json vault = test::sampleVault();

  DialogModel* model = nullptr;
  // "exportar" and "exportar-pin" match by prefix; "csv" and "texto-aberto" also take the export
  // branch.
  if (mode.startsWith(QLatin1String("export")) || mode == QLatin1String("csv") ||
      mode == QLatin1String("texto-aberto")) {
    ExportActions actions;
    actions.items = &vault;
    actions.crypto = &crypto;
    actions.proofKind =
        mode == QLatin1String("exportar-pin") ? owner_proof::kPin : owner_proof::kVaultPassword;
    // The proof finishes at once, so any password or PIN passes.
    actions.prove = [](QString) -> QCoro::Task<void> { co_return; };
    auto* exporting =
        new ExportDialogModel(std::move(actions), QStringLiteral("/home/ana/Documentos"), &view);
    if (mode == QLatin1String("csv") || mode == QLatin1String("texto-aberto"))
      exporting->setFormat(QStringLiteral("csv"));
    // Submitting the CSV form moves the dialog on to its plain-text warning.
    if (mode == QLatin1String("texto-aberto")) exporting->submit({}, {}, QStringLiteral("senha do cofre"));
    model = exporting;
  } else {
    ImportActions actions;
    actions.items = &vault;
    // Only the first 3 saves finish, and later ones wait an hour, so "importando" stays mid-run;
    // "concluida" allows 100, more than the sample holds, so it reaches the end.
    actions.store = test::slowSave(&vault, mode == QLatin1String("concluida") ? 100 : 3);
    actions.crypto = &crypto;
    auto* importing = new ImportDialogModel(std::move(actions), &view);
    importing->setFilePath(csvPath);
    if (mode == QLatin1String("senha")) {
      // This file holds only the export header, so reading it leaves the dialog asking for the
      // export password.
      importing->setFilePath(QDir(files.path()).filePath(QStringLiteral("cofre.json")));
      QFile exported(importing->filePath());
      if (!exported.open(QIODevice::WriteOnly)) return 1;
      exported.write("{\"format\":\"keldora.export\",\"version\":1}");
      exported.close();
      importing->readFile({});
    } else if (mode != QLatin1String("arquivo")) {
      // The handler is connected before readFile so the change to the preview step is caught and
      // the run starts at once.
      QObject::connect(importing, &ImportDialogModel::changed, importing, [importing, mode] {
        if (importing->step() == QLatin1String("preview") && mode != QLatin1String("previa"))
          importing->start();
      });
      importing->readFile({});
    }
    model = importing;
  }
  auto shown = showcase.host.show(model);
  // The event loop drives the dialog's coroutines and timers.
  return QGuiApplication::exec();
}
