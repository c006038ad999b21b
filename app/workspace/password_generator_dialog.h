#pragma once

#include <QtQml/qqmlregistration.h>
#include <QString>
#include <QStringList>

#include "controls/dialog_model.h"
#include "vault/password_generator.h"

namespace kd {

// "Gerador de senhas": a password of chosen length and character classes, or a passphrase of
// chosen word count and separator. Every change of an option draws a new value at once, shown
// with its strength. "Usar esta senha" finishes with the value (a QString); "Cancelar", Escape
// or a press outside finish without a result.
class PasswordGeneratorDialogModel : public kd::DialogModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("opened by the entry editor")
  Q_PROPERTY(bool passphrase READ passphrase WRITE setPassphrase NOTIFY optionsChanged)
  Q_PROPERTY(int length READ length WRITE setLength NOTIFY optionsChanged)
  Q_PROPERTY(bool letters READ letters WRITE setLetters NOTIFY optionsChanged)
  Q_PROPERTY(bool digits READ digits WRITE setDigits NOTIFY optionsChanged)
  Q_PROPERTY(bool symbols READ symbols WRITE setSymbols NOTIFY optionsChanged)
  Q_PROPERTY(bool avoidLookAlikes READ avoidLookAlikes WRITE setAvoidLookAlikes NOTIFY optionsChanged)
  // How many of letters, digits and symbols are on (at least one always is).
  Q_PROPERTY(int classCount READ classCount NOTIFY optionsChanged)
  Q_PROPERTY(int words READ words WRITE setWords NOTIFY optionsChanged)
  Q_PROPERTY(int separatorIndex READ separatorIndex WRITE setSeparatorIndex NOTIFY optionsChanged)
  Q_PROPERTY(QStringList separatorLabels READ separatorLabels CONSTANT)
  Q_PROPERTY(int minLength READ minLength CONSTANT)
  Q_PROPERTY(int maxLength READ maxLength CONSTANT)
  Q_PROPERTY(int minWords READ minWords CONSTANT)
  Q_PROPERTY(int maxWords READ maxWords CONSTANT)
  Q_PROPERTY(QString value READ value NOTIFY valueChanged)
  // 0 ("Muito fraca") to 4 ("Muito forte"), and its word.
  Q_PROPERTY(int strength READ strength NOTIFY valueChanged)
  Q_PROPERTY(QString strengthLabel READ strengthLabel NOTIFY valueChanged)

 public:
  explicit PasswordGeneratorDialogModel(QObject* parent = nullptr);

  bool passphrase() const { return m_passphrase; }
  void setPassphrase(bool passphrase);
  int length() const { return m_password.length; }
  void setLength(int length);
  bool letters() const { return m_password.letters; }
  // Turning off the only class that is on is refused.
  void setLetters(bool on);
  bool digits() const { return m_password.digits; }
  void setDigits(bool on);
  bool symbols() const { return m_password.symbols; }
  void setSymbols(bool on);
  bool avoidLookAlikes() const { return m_password.avoidLookAlikes; }
  void setAvoidLookAlikes(bool on);
  int classCount() const;
  int words() const { return m_phrase.words; }
  void setWords(int words);
  int separatorIndex() const { return m_separatorIndex; }
  void setSeparatorIndex(int index);
  static QStringList separatorLabels();
  static int minLength() { return PasswordOptions::kMinLength; }
  static int maxLength() { return PasswordOptions::kMaxLength; }
  static int minWords() { return PassphraseOptions::kMinWords; }
  static int maxWords() { return PassphraseOptions::kMaxWords; }

  const QString& value() const { return m_value; }
  int strength() const { return m_strength; }
  const QString& strengthLabel() const { return m_strengthLabel; }

  // Draws a new value with the same options ("Gerar outra").
  Q_INVOKABLE void regenerate();
  Q_INVOKABLE void use() { finish(m_value); }
  Q_INVOKABLE void cancel() { dismiss(); }

 signals:
  void optionsChanged();
  void valueChanged();

 private:
  void setClass(bool PasswordOptions::*member, bool on);
  void optionChanged();

  bool m_passphrase = false;
  PasswordOptions m_password;
  PassphraseOptions m_phrase;
  int m_separatorIndex = 0;
  QString m_value;
  int m_strength = 0;
  QString m_strengthLabel;
};

}  // namespace kd
