/*
 * Edits one entry in two working copies: m_data holds the normalised entry, and m_texts holds the
 * plain text fields keyed by textKeys(). currentData() merges the two, and buildResult() adds the
 * trimmed title and "url" before the save action receives the data. The folder choice, the
 * password generator and the discard question are shown through the DialogHost as detached
 * coroutines. Flags keep these from opening twice, and a QPointer keeps them from using the editor
 * after it is gone. Every signal connected in the constructor sets m_changed, which close() reads
 * to decide whether to ask before dismissing.
 */
#include "entry_editor.h"

#include <QPointer>
#include <array>
#include <utility>

#include "controls/confirm_dialog.h"
#include "core/detached_task.h"
#include "core/failures.h"
#include "crypto/vault_crypto.h"
#include "folder_choice_dialog.h"
#include "password_generator_dialog.h"
#include "vault/entry.h"
#include "vault/otp.h"
#include "vault/password_strength.h"
#include "vault/workspace_catalog.h"
#include "workspace_failure_text.h"

namespace kd {
namespace {

// The kinds the editor offers. Their order gives the positions used by kindLabels() and
// kindIndex().
struct KindOption {
  const char* id;
  const char* label;
};
constexpr std::array<KindOption, 4> kKinds{
    {{"login", "Login"}, {"note", "Nota segura"}, {"card", "Cartão"}, {"identity", "Identidade"}}};

// Rejects a negative index and any index at or past the end, as QML may send either.
bool validIndex(const Json& array, int index) {
  return index >= 0 && static_cast<std::size_t>(index) < array.size();
}

}  // namespace

EntryEditorModel::EntryEditorModel(Json record, Json folders, std::optional<Json> targetCollection,
                                   VaultCrypto& crypto, DialogHost& dialogs, SaveAction save, QObject* parent)
    : DialogModel(QUrl(QStringLiteral("qrc:/Keldora/EntryEditor.qml")), false, parent),
      m_isNew(!record.is_object() || !record.contains("id") || record["id"].is_null()),
      m_folders(std::move(folders)),
      m_target(std::move(targetCollection)),
      m_folderButtonShown(!m_target || qTextOrEmpty(*m_target, "kind") == QLatin1String("vault")),
      m_crypto(crypto),
      m_dialogs(dialogs),
      m_save(std::move(save)) {
  // A "data" value that is not an object is ignored, and normalisation starts from an empty
  // object.
  const bool hasData = record.is_object() && record.contains("data") && record["data"].is_object();
  m_data = normalizeEntry(hasData ? record["data"] : Json::object());
  // A key absent from the data gets "" in the text map.
  for (const QString& key : textKeys()) m_texts.insert(key, qTextOrEmpty(m_data, toUtf8(key).c_str()));
  // This runs before the connections below, and passwordStrengthChanged is not among the connected
  // signals, so opening the editor never counts as a change.
  updatePasswordStrength();
  // Every change of the entry is announced by one of these signals.
  for (const auto changedSignal :
       {&EntryEditorModel::kindChanged, &EntryEditorModel::favoriteChanged, &EntryEditorModel::foldersChanged,
        &EntryEditorModel::textsChanged, &EntryEditorModel::sitesChanged, &EntryEditorModel::fieldsChanged})
    connect(this, changedSignal, this, [this] { m_changed = true; });
}

// These keys are the only ones setText accepts, and the only ones currentData writes back into the
// data.
const QStringList& EntryEditorModel::textKeys() {
  static const QStringList keys{
      QStringLiteral("title"),       QStringLiteral("username"),    QStringLiteral("password"),
      QStringLiteral("notes"),       QStringLiteral("totp"),        QStringLiteral("cardholder"),
      QStringLiteral("card_number"), QStringLiteral("card_expiry"), QStringLiteral("card_cvv"),
      QStringLiteral("full_name"),   QStringLiteral("document"),    QStringLiteral("email"),
      QStringLiteral("phone"),       QStringLiteral("address")};
  return keys;
}

QString EntryEditorModel::heading() const {
  return m_isNew ? QStringLiteral("Novo acesso") : QStringLiteral("Editar acesso");
}

// The label reads "Meu cofre" for the personal vault. Otherwise it reads "Pasta: " followed by the
// target's data title, with an empty title when the target has no "data".
QString EntryEditorModel::placeLabel() const {
  if (!m_target) return QStringLiteral("Meu cofre");
  const auto data = m_target->is_object() ? m_target->find("data") : m_target->end();
  const QString title = data != m_target->end() ? qTextOrEmpty(*data, "title") : QString();
  return QStringLiteral("Pasta: ") + title;
}

void EntryEditorModel::setTab(int tab) {
  // Only tabs 0 to 2 exist; any other value and the current tab are ignored without a signal.
  if (tab < 0 || tab > 2 || tab == m_tab) return;
  m_tab = tab;
  emit tabChanged();
}

QString EntryEditorModel::kind() const {
  return qTextOrEmpty(m_data, "kind");
}

// Only the ids in kKinds are accepted. An unknown kind, or the kind already set, changes nothing
// and emits no signal, so the change flag is not set.
void EntryEditorModel::setKind(const QString& kind) {
  for (const KindOption& option : kKinds) {
    if (kind != QLatin1String(option.id)) continue;
    if (kind == this->kind()) return;
    m_data["kind"] = option.id;
    emit kindChanged();
    return;
  }
}

QString EntryEditorModel::kindLabel() const {
  const int index = kindIndex();
  // A stored kind outside kKinds has index -1, and its raw id is shown as the label.
  return index >= 0 ? QString::fromUtf8(kKinds[static_cast<std::size_t>(index)].label) : kind();
}

QStringList EntryEditorModel::kindLabels() const {
  QStringList labels;
  for (const KindOption& option : kKinds) labels.append(QString::fromUtf8(option.label));
  return labels;
}

int EntryEditorModel::kindIndex() const {
  const QString current = kind();
  for (std::size_t i = 0; i < kKinds.size(); ++i) {
    if (current == QLatin1String(kKinds[i].id)) return static_cast<int>(i);
  }
  return -1;
}

void EntryEditorModel::setKindIndex(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= kKinds.size()) return;
  setKind(QLatin1String(kKinds[static_cast<std::size_t>(index)].id));
}

bool EntryEditorModel::favorite() const {
  // A "favorite" value that is not a boolean reads as false.
  return m_data.at("favorite").is_boolean() && m_data.at("favorite").get<bool>();
}

void EntryEditorModel::toggleFavorite() {
  m_data["favorite"] = !favorite();
  emit favoriteChanged();
}

QStringList EntryEditorModel::folderIds() const {
  QStringList ids;
  for (const Json& id : entryFolderIds(m_data)) ids.append(toQString(id.get<std::string>()));
  return ids;
}

QString EntryEditorModel::folderLabel() const {
  // For example, one id gives "1 pasta", three give "3 pastas", and none gives "Sem pasta".
  const qsizetype count = folderIds().size();
  if (count == 0) return QStringLiteral("Sem pasta");
  return QString::number(count) + (count == 1 ? QStringLiteral(" pasta") : QStringLiteral(" pastas"));
}

void EntryEditorModel::chooseFolders() {
  detach(chooseFoldersTask());
}

QCoro::Task<void> EntryEditorModel::chooseFoldersTask() {
  // Does nothing while saving, while a choice is already shown, or after the editor has finished.
  if (m_saving || m_choosingFolders || isFinished()) co_return;
  m_choosingFolders = true;
  emit choosingFoldersChanged();
  // The editor may be destroyed while the choice is awaited; after the await, self is checked
  // before any member is touched.
  QPointer<EntryEditorModel> self(this);
  auto choice = makeDialog<FolderChoiceDialogModel>(m_folders, folderIds());
  auto shown = m_dialogs.show(choice.get());
  const QVariant result = co_await shown;
  if (!self) co_return;
  m_choosingFolders = false;
  emit choosingFoldersChanged();
  // An invalid result means the choice was dismissed, and the folders stay as they were.
  if (result.isValid() && !isFinished()) applyFolders(result.toStringList());
}

void EntryEditorModel::applyFolders(const QStringList& ids) {
  Json array = Json::array();
  for (const QString& id : ids) array.push_back(toUtf8(id));
  m_data["folder_ids"] = array;
  // "folder_id" mirrors the first chosen id, or "" when no folder is chosen.
  m_data["folder_id"] = ids.isEmpty() ? std::string() : toUtf8(ids.first());
  emit foldersChanged();
}

QString EntryEditorModel::text(const QString& key) const {
  return m_texts.value(key).toString();
}

void EntryEditorModel::setText(const QString& key, const QString& value) {
  const auto found = m_texts.find(key);
  // Keys outside textKeys() are ignored. An unchanged value emits nothing, so typing the same text
  // does not mark the entry as changed.
  if (found == m_texts.end() || found->toString() == value) return;
  *found = value;
  if (key == QLatin1String("password")) updatePasswordStrength();
  // Fixing the field an error names takes the error away.
  if (key == m_errorField) setError(QString());
  emit textsChanged();
}

QString EntryEditorModel::totpSubtitle() const {
  return text(QStringLiteral("totp")).isEmpty() ? QStringLiteral("Adicionar chave · opcional")
                                                : QStringLiteral("Chave configurada");
}

void EntryEditorModel::generatePassword() {
  if (m_saving) return;
  // Goes through setText, so the strength and textsChanged follow just as they do for typed text.
  setText(QStringLiteral("password"), m_crypto.generate());
}

void EntryEditorModel::openGenerator() {
  detach(openGeneratorTask());
}

QCoro::Task<void> EntryEditorModel::openGeneratorTask() {
  if (m_saving || m_generatorShown || isFinished()) co_return;
  m_generatorShown = true;
  QPointer<EntryEditorModel> self(this);
  auto generator = makeDialog<PasswordGeneratorDialogModel>();
  auto shown = m_dialogs.show(generator.get());
  const QVariant result = co_await shown;
  if (!self) co_return;
  m_generatorShown = false;
  // A save or finish that began while the generator was open keeps the password the person already
  // had.
  if (result.isValid() && !m_saving && !isFinished()) setText(QStringLiteral("password"), result.toString());
}

void EntryEditorModel::updatePasswordStrength() {
  const QString password = text(QStringLiteral("password"));
  // An empty password gives score -1 and an empty label. Only the score is compared below, so the
  // label is refreshed only when the score changes.
  const PasswordStrength strength =
      password.isEmpty() ? PasswordStrength{-1, QString()} : kd::passwordStrength(password);
  if (strength.score == m_passwordStrength) return;
  m_passwordStrength = strength.score;
  m_passwordStrengthLabel = strength.label;
  emit passwordStrengthChanged();
}

QVariantList EntryEditorModel::sites() const {
  QVariantList sites;
  for (const Json& site : m_data.at("uris")) {
    sites.append(QVariantMap{{QStringLiteral("uri"), qTextOrEmpty(site, "uri")},
                             {QStringLiteral("match"), qTextOrEmpty(site, "match")}});
  }
  return sites;
}

bool EntryEditorModel::canAddSite() const {
  // For example, with 10 sites (maxSites) both addSite and canAddSite refuse more.
  return m_data.at("uris").size() < static_cast<std::size_t>(maxSites);
}

void EntryEditorModel::addSite() {
  if (!canAddSite()) return;
  // A new site starts with an empty address and the "domain" match.
  m_data["uris"].push_back(Json{{"uri", ""}, {"match", "domain"}});
  emit sitesChanged();
}

void EntryEditorModel::removeSite(int index) {
  if (removeElement("uris", index)) emit sitesChanged();
}

void EntryEditorModel::setSiteUri(int index, const QString& uri) {
  if (setElement("uris", index, "uri", toUtf8(uri))) emit sitesChanged();
}

void EntryEditorModel::setSiteMatch(int index, const QString& match) {
  // Only "domain", "exact" and "never" are accepted; any other match text is dropped without a
  // signal.
  const bool known =
      match == QLatin1String("domain") || match == QLatin1String("exact") || match == QLatin1String("never");
  if (known && setElement("uris", index, "match", toUtf8(match))) emit sitesChanged();
}

QVariantList EntryEditorModel::fields() const {
  QVariantList fields;
  for (const Json& field : m_data.at("fields")) {
    fields.append(QVariantMap{{QStringLiteral("name"), qTextOrEmpty(field, "name")},
                              {QStringLiteral("value"), qTextOrEmpty(field, "value")},
                              {QStringLiteral("hidden"), field.value("hidden", false)}});
  }
  return fields;
}

bool EntryEditorModel::canAddField() const {
  return m_data.at("fields").size() < static_cast<std::size_t>(maxFields);
}

void EntryEditorModel::addField() {
  if (!canAddField()) return;
  m_data["fields"].push_back(Json{{"name", ""}, {"value", ""}, {"hidden", false}});
  emit fieldsChanged();
}

void EntryEditorModel::removeField(int index) {
  if (removeElement("fields", index)) emit fieldsChanged();
}

void EntryEditorModel::setFieldName(int index, const QString& name) {
  if (setElement("fields", index, "name", toUtf8(name))) emit fieldsChanged();
}

void EntryEditorModel::setFieldValue(int index, const QString& value) {
  if (setElement("fields", index, "value", toUtf8(value))) emit fieldsChanged();
}

void EntryEditorModel::setFieldHidden(int index, bool hidden) {
  if (setElement("fields", index, "hidden", hidden)) emit fieldsChanged();
}

bool EntryEditorModel::removeElement(const char* arrayKey, int index) {
  Json& array = m_data[arrayKey];
  if (!validIndex(array, index)) return false;
  // Erasing shifts the later elements down by one, so the view must read the list again from the
  // signal its caller emits.
  array.erase(static_cast<std::size_t>(index));
  return true;
}

bool EntryEditorModel::setElement(const char* arrayKey, int index, const char* key, Json value) {
  Json& array = m_data[arrayKey];
  if (!validIndex(array, index)) return false;
  Json& element = array[static_cast<std::size_t>(index)];
  const auto found = element.find(key);
  // An equal value counts as no change: the caller emits nothing, and m_changed stays as it was.
  if (found != element.end() && *found == value) return false;
  element[key] = std::move(value);
  return true;
}

void EntryEditorModel::setShowSecrets(bool shown) {
  if (shown == m_showSecrets) return;
  m_showSecrets = shown;
  emit showSecretsChanged();
}

void EntryEditorModel::setShowKey(bool shown) {
  if (shown == m_showKey) return;
  m_showKey = shown;
  emit showKeyChanged();
}

Json EntryEditorModel::currentData() const {
  // The text values in m_data are not updated while typing; the text map overrides each of them
  // here.
  Json data = m_data;
  for (const QString& key : textKeys()) data[toUtf8(key)] = toUtf8(text(key));
  return data;
}

std::optional<EntryEditorModel::InvalidText> EntryEditorModel::invalidText() const {
  // A title made only of spaces counts as missing.
  if (text(QStringLiteral("title")).trimmed().isEmpty())
    return InvalidText{QStringLiteral("title"), QStringLiteral("Informe o nome do acesso.")};
  const QString key = text(QStringLiteral("totp"));
  if (key.isEmpty()) return std::nullopt;
  try {
    // An unreadable key throws a FormatFailure, and its text becomes the error shown next to the
    // key field.
    otpConfig(key);  // the decoded key is zeroed at once
  } catch (const FormatFailure& failure) {
    return InvalidText{QStringLiteral("totp"), failure.text()};
  }
  return std::nullopt;
}

Json EntryEditorModel::buildResult() const {
  Json result = currentData();
  // The title is trimmed only in the result, so the text field keeps what was typed.
  result["title"] = toUtf8(text(QStringLiteral("title")).trimmed());
  const Json& uris = result["uris"];
  // "url" copies the first site's address, or "" when there are no sites.
  result["url"] = uris.empty() ? std::string() : toUtf8(qTextOrEmpty(uris.front(), "uri"));
  return result;
}

void EntryEditorModel::save() {
  detach(saveTask());
}

QCoro::Task<void> EntryEditorModel::saveTask() {
  if (m_saving || isFinished()) co_return;
  if (const auto invalid = invalidText()) {
    // The error names its field, so setError moves to the first tab and nothing is saved.
    setError(invalid->message, invalid->key);
    co_return;
  }
  setSaving(true);
  // Clears the error of an earlier attempt before the save action runs.
  setError(QString());
  QPointer<EntryEditorModel> self(this);
  QString failure;
  bool saved = false;
  try {
    Json result = buildResult();
    // The action is copied so that it outlives the editor should the editor go away meanwhile.
    SaveAction action = m_save;
    auto stored = action(std::move(result));
    co_await stored;
    saved = true;
  } catch (...) {
    // Any exception, whatever its type, becomes the text shown in the dialog.
    failure = workspaceFailureText(std::current_exception());
  }
  // If the editor was destroyed or finished while the save ran, no state is touched.
  if (!self || isFinished()) co_return;
  setSaving(false);
  if (saved)
    finish(true);
  else
    setError(failure);
}

void EntryEditorModel::close() {
  detach(closeTask());
}

QCoro::Task<void> EntryEditorModel::closeTask() {
  if (m_saving || m_askingToDiscard || isFinished()) co_return;
  // With no change since opening, the editor closes without asking.
  if (!m_changed) {
    dismiss();
    co_return;
  }
  m_askingToDiscard = true;
  emit askingToDiscardChanged();
  const auto question = makeDialog<ConfirmDialogModel>(
      QStringLiteral("Descartar alterações?"), QStringLiteral("As alterações deste acesso serão perdidas."),
      QStringLiteral("Continuar editando"), QStringLiteral("Descartar"));
  QPointer<EntryEditorModel> self(this);
  auto asking = m_dialogs.show(question.get());
  const QVariant answer = co_await asking;
  if (!self) co_return;
  m_askingToDiscard = false;
  emit askingToDiscardChanged();
  // Dismisses only when the person confirmed, and only if no save started and the editor did not
  // finish while the question was shown.
  if (ConfirmDialogModel::confirmed(answer) && !m_saving && !isFinished()) dismiss();
}

void EntryEditorModel::setError(const QString& text, const QString& field) {
  if (!field.isEmpty()) setTab(0);
  // A field's error is signalled again on every save, so that the field takes the focus again.
  if (field.isEmpty() && text == m_errorText && m_errorField.isEmpty()) return;
  // A general error equal to the one shown returns early above, so clearing an already cleared
  // error emits no signal.
  m_errorText = text;
  m_errorField = field;
  emit errorTextChanged();
}

void EntryEditorModel::setSaving(bool saving) {
  // Emits savingChanged only on a real change of state.
  if (saving == m_saving) return;
  m_saving = saving;
  emit savingChanged();
}

}  // namespace kd
