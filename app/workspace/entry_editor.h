#pragma once

#include <QtQml/qqmlregistration.h>
#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "controls/dialog_host.h"
#include "controls/dialog_model.h"
#include "core/json.h"

namespace kd {

class VaultCrypto;

// The dialog that creates or edits one entry (login, note, card or identity). It edits a working
// copy of the entry's data and hands the finished data to the save action; it never stores or
// encrypts anything itself. It finishes with true after a successful save and without a result
// when the person closes or cancels it.
class EntryEditorModel : public kd::DialogModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("opened by the vault workspace")
  Q_PROPERTY(QString heading READ heading CONSTANT)
  Q_PROPERTY(QString placeLabel READ placeLabel CONSTANT)
  Q_PROPERTY(bool folderButtonShown READ folderButtonShown CONSTANT)
  Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY tabChanged)
  Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY kindChanged)
  Q_PROPERTY(QString kindLabel READ kindLabel NOTIFY kindChanged)
  Q_PROPERTY(QStringList kindLabels READ kindLabels CONSTANT)
  Q_PROPERTY(int kindIndex READ kindIndex WRITE setKindIndex NOTIFY kindChanged)
  Q_PROPERTY(bool favorite READ favorite NOTIFY favoriteChanged)
  Q_PROPERTY(QStringList folderIds READ folderIds NOTIFY foldersChanged)
  Q_PROPERTY(QString folderLabel READ folderLabel NOTIFY foldersChanged)
  // True while the folder choice is shown above the editor.
  Q_PROPERTY(bool choosingFolders READ choosingFolders NOTIFY choosingFoldersChanged)
  Q_PROPERTY(QVariantMap texts READ texts NOTIFY textsChanged)
  Q_PROPERTY(QString totpSubtitle READ totpSubtitle NOTIFY textsChanged)
  // The strength of the password text: 0 ("Muito fraca") to 4 ("Muito forte"), -1 while it is
  // empty; and its word ("" while empty).
  Q_PROPERTY(int passwordStrength READ passwordStrength NOTIFY passwordStrengthChanged)
  Q_PROPERTY(QString passwordStrengthLabel READ passwordStrengthLabel NOTIFY passwordStrengthChanged)
  Q_PROPERTY(QVariantList sites READ sites NOTIFY sitesChanged)
  Q_PROPERTY(bool canAddSite READ canAddSite NOTIFY sitesChanged)
  Q_PROPERTY(QVariantList fields READ fields NOTIFY fieldsChanged)
  Q_PROPERTY(bool canAddField READ canAddField NOTIFY fieldsChanged)
  Q_PROPERTY(bool showSecrets READ showSecrets WRITE setShowSecrets NOTIFY showSecretsChanged)
  Q_PROPERTY(bool showKey READ showKey WRITE setShowKey NOTIFY showKeyChanged)
  Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
  // The text the error names ("title", "totp"), shown next to that field; "" for other failures.
  Q_PROPERTY(QString errorField READ errorField NOTIFY errorTextChanged)
  Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
  // The question whether to discard the changes is shown above the editor.
  Q_PROPERTY(bool askingToDiscard READ askingToDiscard NOTIFY askingToDiscardChanged)

 public:
  static constexpr int maxSites = 10;
  static constexpr int maxFields = 20;

  using SaveAction = std::function<QCoro::Task<void>(Json data)>;

  // `record`: the item with "data" (and "id" when it exists). `folders`: folder items with "id"
  // and "data"."title". `targetCollection`: the shared collection the entry goes to, or none for
  // the personal vault. `crypto` and `dialogs` must outlive the editor.
  EntryEditorModel(Json record, Json folders, std::optional<Json> targetCollection, VaultCrypto& crypto,
                   DialogHost& dialogs, SaveAction save, QObject* parent = nullptr);

  // The texts edited as text fields, in the order of the data's keys.
  static const QStringList& textKeys();

  QString heading() const;
  QString placeLabel() const;
  bool folderButtonShown() const { return m_folderButtonShown; }

  int tab() const { return m_tab; }
  void setTab(int tab);

  QString kind() const;
  void setKind(const QString& kind);
  QString kindLabel() const;
  QStringList kindLabels() const;
  int kindIndex() const;
  void setKindIndex(int index);

  bool favorite() const;
  Q_INVOKABLE void toggleFavorite();

  QStringList folderIds() const;
  QString folderLabel() const;
  bool choosingFolders() const { return m_choosingFolders; }
  // Shows the folder choice above the editor and applies its selection.
  Q_INVOKABLE void chooseFolders();
  [[nodiscard]] QCoro::Task<void> chooseFoldersTask();
  void applyFolders(const QStringList& ids);

  QVariantMap texts() const { return m_texts; }
  Q_INVOKABLE QString text(const QString& key) const;
  Q_INVOKABLE void setText(const QString& key, const QString& value);
  QString totpSubtitle() const;
  // Replaces the password text with a newly generated one.
  Q_INVOKABLE void generatePassword();
  // Shows the password generator above the editor; "Usar esta senha" replaces the password text.
  Q_INVOKABLE void openGenerator();
  [[nodiscard]] QCoro::Task<void> openGeneratorTask();
  int passwordStrength() const { return m_passwordStrength; }
  const QString& passwordStrengthLabel() const { return m_passwordStrengthLabel; }

  QVariantList sites() const;
  bool canAddSite() const;
  Q_INVOKABLE void addSite();
  Q_INVOKABLE void removeSite(int index);
  Q_INVOKABLE void setSiteUri(int index, const QString& uri);
  Q_INVOKABLE void setSiteMatch(int index, const QString& match);

  QVariantList fields() const;
  bool canAddField() const;
  Q_INVOKABLE void addField();
  Q_INVOKABLE void removeField(int index);
  Q_INVOKABLE void setFieldName(int index, const QString& name);
  Q_INVOKABLE void setFieldValue(int index, const QString& value);
  Q_INVOKABLE void setFieldHidden(int index, bool hidden);

  bool showSecrets() const { return m_showSecrets; }
  void setShowSecrets(bool shown);
  bool showKey() const { return m_showKey; }
  void setShowKey(bool shown);

  const QString& errorText() const { return m_errorText; }
  const QString& errorField() const { return m_errorField; }
  bool saving() const { return m_saving; }
  bool askingToDiscard() const { return m_askingToDiscard; }
  // Something was changed since the editor opened (changing a value back still counts).
  bool changed() const { return m_changed; }

  // The working data with the texts as typed (what a save would start from).
  Json currentData() const;

  // Saves and closes on success; otherwise shows the failure's message and stays open.
  Q_INVOKABLE void save();
  [[nodiscard]] QCoro::Task<void> saveTask();
  // "Fechar", "Cancelar" and Escape: closes without saving, except while saving; with changes,
  // only once the person agreed to discard them.
  Q_INVOKABLE void close();
  [[nodiscard]] QCoro::Task<void> closeTask();

 signals:
  void tabChanged();
  void kindChanged();
  void favoriteChanged();
  void foldersChanged();
  void choosingFoldersChanged();
  void textsChanged();
  void sitesChanged();
  void fieldsChanged();
  void showSecretsChanged();
  void showKeyChanged();
  void errorTextChanged();
  void savingChanged();
  void askingToDiscardChanged();
  void passwordStrengthChanged();

 private:
  // A text that keeps the entry from being saved, and the sentence that says why.
  struct InvalidText {
    QString key;
    QString message;
  };
  std::optional<InvalidText> invalidText() const;
  Json buildResult() const;
  // Edit one element of the array `arrayKey` of the data; false when nothing changed.
  bool removeElement(const char* arrayKey, int index);
  bool setElement(const char* arrayKey, int index, const char* key, Json value);
  // Shows `text`; with `field`, next to that field, whose tab becomes the current one.
  void setError(const QString& text, const QString& field = QString());
  void setSaving(bool saving);
  void updatePasswordStrength();

  bool m_isNew;
  Json m_data;
  Json m_folders;
  std::optional<Json> m_target;
  bool m_folderButtonShown;
  VaultCrypto& m_crypto;
  DialogHost& m_dialogs;
  SaveAction m_save;
  QVariantMap m_texts;
  int m_tab = 0;
  bool m_showSecrets = false;
  bool m_showKey = false;
  QString m_errorText;
  QString m_errorField;
  bool m_saving = false;
  bool m_choosingFolders = false;
  bool m_changed = false;
  bool m_askingToDiscard = false;
  bool m_generatorShown = false;
  int m_passwordStrength = -1;
  QString m_passwordStrengthLabel;
};

}  // namespace kd
