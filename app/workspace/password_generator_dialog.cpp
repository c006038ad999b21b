/*
 * Keeps the generator's options, redraws the value after each effective change and scores it. Each
 * setter clamps or validates its input and returns early when nothing changes. Otherwise it calls
 * optionChanged(), which signals optionsChanged and then calls regenerate(). regenerate() fills
 * the value, strength and label, then signals valueChanged.
 */
#include "password_generator_dialog.h"

#include <algorithm>
#include <array>

#include "vault/password_strength.h"

namespace kd {
namespace {

struct Separator {
  char16_t character;
  const char* label;
};
// The order of this table defines separatorIndex, and the separator character is taken from the
// same entry.
constexpr std::array<Separator, 4> kSeparators{
    {{u'-', "Hífen (-)"}, {u'.', "Ponto (.)"}, {u'_', "Sublinhado (_)"}, {u' ', "Espaço"}}};

}  // namespace

PasswordGeneratorDialogModel::PasswordGeneratorDialogModel(QObject* parent)
    : DialogModel(QUrl(QStringLiteral("qrc:/Keldora/PasswordGeneratorDialog.qml")), true, parent) {
  // Index 0 and the first separator start in step, and a value is drawn now so one exists before
  // any option changes.
  m_phrase.separator = kSeparators.front().character;
  regenerate();
}

void PasswordGeneratorDialogModel::setPassphrase(bool passphrase) {
  if (passphrase == m_passphrase) return;
  m_passphrase = passphrase;
  optionChanged();
}

void PasswordGeneratorDialogModel::setLength(int length) {
  // Out-of-range lengths are clamped, not refused: a length above maxLength becomes maxLength.
  length = std::clamp(length, minLength(), maxLength());
  if (length == m_password.length) return;
  m_password.length = length;
  optionChanged();
}

void PasswordGeneratorDialogModel::setLetters(bool on) {
  setClass(&PasswordOptions::letters, on);
}

void PasswordGeneratorDialogModel::setDigits(bool on) {
  setClass(&PasswordOptions::digits, on);
}

void PasswordGeneratorDialogModel::setSymbols(bool on) {
  setClass(&PasswordOptions::symbols, on);
}

void PasswordGeneratorDialogModel::setClass(bool PasswordOptions::*member, bool on) {
  if (m_password.*member == on || (!on && classCount() == 1)) return;
  m_password.*member = on;
  optionChanged();
}

void PasswordGeneratorDialogModel::setAvoidLookAlikes(bool on) {
  if (on == m_password.avoidLookAlikes) return;
  m_password.avoidLookAlikes = on;
  optionChanged();
}

int PasswordGeneratorDialogModel::classCount() const {
  return int(m_password.letters) + int(m_password.digits) + int(m_password.symbols);
}

void PasswordGeneratorDialogModel::setWords(int words) {
  words = std::clamp(words, minWords(), maxWords());
  if (words == m_phrase.words) return;
  m_phrase.words = words;
  optionChanged();
}

void PasswordGeneratorDialogModel::setSeparatorIndex(int index) {
  // Negative, too large or unchanged indexes are ignored; unlike length and words, they are not
  // clamped.
  if (index < 0 || static_cast<std::size_t>(index) >= kSeparators.size() || index == m_separatorIndex) return;
  m_separatorIndex = index;
  m_phrase.separator = kSeparators[static_cast<std::size_t>(index)].character;
  optionChanged();
}

QStringList PasswordGeneratorDialogModel::separatorLabels() {
  QStringList labels;
  for (const Separator& separator : kSeparators) labels.append(QString::fromUtf8(separator.label));
  return labels;
}

void PasswordGeneratorDialogModel::regenerate() {
  // Once finished, no new value is drawn, so value keeps matching the result already given.
  if (isFinished()) return;
  m_value = m_passphrase ? generatePassphrase(m_phrase) : generatePassword(m_password);
  const PasswordStrength strength = passwordStrength(m_value);
  m_strength = strength.score;
  m_strengthLabel = strength.label;
  emit valueChanged();
}

void PasswordGeneratorDialogModel::optionChanged() {
  // The options signal goes out before the new value is drawn and announced.
  emit optionsChanged();
  regenerate();
}

}  // namespace kd
