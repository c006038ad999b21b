#include <QFile>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

#include "core/json_fields.h"
#include "crypto/vault_crypto.h"
#include "dialog_scene.h"
#include "transfer_samples.h"

using namespace kd;
using namespace Qt::StringLiterals;

namespace {

// A save that takes a moment, as one through the service does, then lists the item.
std::function<QCoro::Task<std::string>(Json)> delayedSave(Json* items) {
  return [items](Json data) -> QCoro::Task<std::string> {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(std::chrono::milliseconds(30));
    co_await timer;
    const std::string id = "n" + std::to_string(items->size());
    items->push_back(Json{{"id", id}, {"revision", 1}, {"deleted", false}, {"data", std::move(data)}});
    co_return id;
  };
}

}  // namespace

// The import and export dialogs drawn by the dialog stack from their models.
class TransferDialogsTest : public QObject, private test::DialogScene {
  Q_OBJECT

  QTemporaryDir m_files;
  VaultCrypto m_crypto;
  Json m_vault;
  QString m_csvPath;
  int m_activity = 0;

  QString shownText(const QString& name) {
    QQuickItem* label = item(name);
    return label ? label->property("text").toString() : u"(missing)"_s;
  }

  ImportDialogModel& showImport() {
    ImportActions actions;
    actions.items = &m_vault;
    actions.store = delayedSave(&m_vault);
    actions.crypto = &m_crypto;
    actions.activity = [this] { ++m_activity; };
    auto& model = show<ImportDialogModel>("importDialog", std::move(actions));
    model.setFilePath(m_csvPath);
    return model;
  }

 private slots:
  void initTestCase() {
    test::prepareQuickTests();
    m_csvPath = m_files.filePath(u"grupos.csv"_s);
    QFile file(m_csvPath);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(test::sampleCsv());
  }

  void init() {
    m_vault = test::sampleVault();
    m_activity = 0;
    openScene();
  }
  void cleanup() { closeScene(); }

  // The preview shows the counts, the skipped rows and the duplicates; taking the duplicates in
  // changes the counts; "Importar" saves the items and "Concluir" closes.
  void importPreviewAndRun() {
    ImportDialogModel& model = showImport();
    click(u"importRead"_s);
    QTRY_COMPARE(model.step(), u"preview"_s);
    QVERIFY(item(u"importPreview"_s)->isVisible());
    QVERIFY(!item(u"importChoose"_s)->isVisible());
    QCOMPARE(item(u"importLogins"_s)->property("count").toInt(), 2);
    QCOMPARE(item(u"importNotes"_s)->property("count").toInt(), 1);
    QCOMPARE(item(u"importFolders"_s)->property("count").toInt(), 2);
    QCOMPARE(item(u"importSkipped"_s)->property("rows").toStringList(),
             (QStringList{u"Linha 6: Chave TOTP inválida. Use Base32 ou otpauth://."_s,
                          u"Linha 7: A linha tem 2 colunas; o cabeçalho tem 7."_s}));
    QCOMPARE(item(u"importDuplicates"_s)->property("rows").toStringList(),
             QStringList{u"Linha 2: Correio (ana)"_s});
    QCOMPARE(shownText(u"importStart"_s), u"Importar 5 itens"_s);
    QVERIFY(QMetaObject::invokeMethod(item(u"importSkipDuplicates"_s), "toggle"));
    QVERIFY(QMetaObject::invokeMethod(item(u"importSkipDuplicates"_s), "toggled"));
    QCOMPARE(item(u"importLogins"_s)->property("count").toInt(), 3);
    QCOMPARE(shownText(u"importStart"_s), u"Importar 6 itens"_s);
    QCOMPARE(static_cast<int>(m_vault.size()), 3);

    click(u"importStart"_s);
    QCOMPARE(model.step(), u"running"_s);
    QVERIFY(item(u"importProgress"_s)->isVisible());
    QTRY_COMPARE(model.step(), u"done"_s);
    QCOMPARE(shownText(u"importResult"_s), u"6 itens importados."_s);
    QCOMPARE(static_cast<int>(m_vault.size()), 9);
    // Every stored item counted as activity, so a long import does not lock for inactivity.
    QCOMPARE(m_activity, 6);
    click(u"importConclude"_s);
    QCOMPARE(result(), QVariant(true));
  }

  // "Cancelar" while running stops after the item being saved; nothing is left half-made and the
  // outcome says how far it got.
  void importCancelStopsBetweenItems() {
    ImportDialogModel& model = showImport();
    click(u"importRead"_s);
    QTRY_COMPARE(model.step(), u"preview"_s);
    click(u"importStart"_s);
    QTRY_VERIFY(model.progressDone() >= 2);
    click(u"importCancel"_s);
    QVERIFY(model.cancelling());
    QCOMPARE(shownText(u"importProgressText"_s), u"Cancelando depois do item em andamento…"_s);
    QTRY_COMPARE(model.step(), u"done"_s);
    const int created = model.progressDone();
    QVERIFY(created < 5);
    QCOMPARE(static_cast<int>(m_vault.size()), 3 + created);
    QVERIFY2(shownText(u"importResult"_s)
                 .startsWith(u"Importação cancelada. %1 de 5 itens importados."_s.arg(created)),
             qPrintable(shownText(u"importResult"_s)));
  }

  // A file that cannot be read keeps the dialog on its first step with the sentence under the
  // fields; an export asks for its password.
  void importFailuresShowUnderTheFields() {
    ImportDialogModel& model = showImport();
    model.setFilePath(m_files.filePath(u"falta.csv"_s));
    click(u"importRead"_s);
    QTRY_COMPARE(shownText(u"importError"_s), u"O arquivo falta.csv não foi encontrado."_s);
    QVERIFY(!item(u"importPassword"_s)->isVisible());
    const QString exported = m_files.filePath(u"cofre.json"_s);
    QFile file(exported);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("{\"format\":\"keldora.export\",\"version\":1}");
    file.close();
    model.setFilePath(exported);
    click(u"importRead"_s);
    QTRY_VERIFY(item(u"importPassword"_s)->isVisible());
    QCOMPARE(model.step(), u"choose"_s);
  }

  // The export form asks for the vault password only when it is the proof; the plain CSV shows its
  // warning before anything is written, and "Voltar" returns to the form.
  void exportFormAndPlainWarning() {
    ExportActions actions;
    actions.items = &m_vault;
    actions.crypto = &m_crypto;
    actions.proofKind = owner_proof::kPin;
    bool proved = false;
    actions.prove = [&proved](QString) -> QCoro::Task<void> {
      proved = true;
      co_return;
    };
    auto& model = show<ExportDialogModel>("exportDialog", std::move(actions), m_files.path());
    QVERIFY(!item(u"exportVaultPassword"_s)->isVisible());
    QVERIFY(item(u"exportPassword"_s)->isVisible());
    click(u"exportSubmit"_s);
    QCOMPARE(model.passwordMessage(), u"Use pelo menos 14 caracteres."_s);
    QVERIFY(QMetaObject::invokeMethod(item(u"exportCsv"_s), "toggle"));
    QVERIFY(QMetaObject::invokeMethod(item(u"exportCsv"_s), "toggled"));
    QCOMPARE(model.format(), u"csv"_s);
    QVERIFY(!item(u"exportPassword"_s)->isVisible());
    QVERIFY(model.filePath().endsWith(u".csv"_s));
    click(u"exportSubmit"_s);
    QCOMPARE(model.step(), u"confirm"_s);
    QVERIFY(
        shownText(u"exportConfirmText"_s).contains(u"todas as senhas do cofre pessoal em texto aberto"_s));
    QVERIFY(!proved);
    QVERIFY(!QFile::exists(model.filePath()));
    click(u"exportBack"_s);
    QCOMPARE(model.step(), u"form"_s);
    click(u"exportSubmit"_s);
    click(u"exportConfirm"_s);
    QTRY_COMPARE(model.step(), u"done"_s);
    QVERIFY(proved);
    QVERIFY(QFile::exists(model.filePath()));
    click(u"exportConclude"_s);
    QCOMPARE(result(), QVariant(true));
  }
};

QTEST_MAIN(TransferDialogsTest)
#include "tst_transfer_dialogs.moc"
