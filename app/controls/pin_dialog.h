#pragma once

#include <QtQml/qqmlregistration.h>
#include <QString>

#include "core/secret_bytes.h"
#include "dialog_model.h"
#include "storage/pin_prompt.h"

namespace kd {

class DialogHost;

// The dialog that creates (create mode, with a confirmation field) or asks for the six-digit
// device PIN. A press outside does not close it. On a valid submit it keeps the PIN in a buffer
// that is zeroed when it goes away and finishes with true; the flow then takes the PIN with
// `takePin`. Its QML file empties the fields when it goes away.
class PinDialogModel : public kd::DialogModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("created by the PIN prompt")
  Q_PROPERTY(bool createMode READ createMode CONSTANT)
  Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)

 public:
  explicit PinDialogModel(bool createMode, QObject* parent = nullptr);

  bool createMode() const { return m_createMode; }
  const QString& errorText() const { return m_errorText; }

  // Checks the fields: six decimal digits, and in create mode a confirmation equal to the PIN.
  // Sets the error text and stays open otherwise.
  Q_INVOKABLE void submit(const QString& pin, const QString& confirmation);
  Q_INVOKABLE void cancel() { dismiss(); }

  // The accepted PIN as UTF-8 digits; empty before a valid submit and once taken.
  SecretBytes takePin() { return std::move(m_pin); }

 signals:
  void errorTextChanged();

 private:
  void setErrorText(const QString& text);

  bool m_createMode;
  QString m_errorText;
  SecretBytes m_pin;
};

// The PIN prompt on `host`: shows the PIN dialog and completes with the typed PIN, or none when
// it was cancelled or closed (also when the host is gone).
PinPrompt pinPromptOn(DialogHost& host);

}  // namespace kd
