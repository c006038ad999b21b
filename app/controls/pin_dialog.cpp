/*
 * Checks the six-digit device PIN typed into the dialog, copies an accepted PIN into a secret
 * buffer, and wraps the dialog as an awaitable prompt. pinPromptOn captures the host through a
 * QPointer, and each call of the returned prompt runs askPin. askPin shows a new dialog, waits for
 * it to close, then takes the PIN out of it. An invalid result or an empty PIN becomes no value.
 */
#include "pin_dialog.h"

#include <QPointer>
#include <QUrl>
#include <algorithm>

#include "dialog_host.h"

namespace kd {
namespace {

constexpr qsizetype kPinDigits = 6;

// True only for exactly six characters, each between '0' and '9'; "12345" and "12a456" both fail.
bool isPin(const QString& text) {
  return text.size() == kPinDigits &&
         std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

[[nodiscard]] QCoro::Task<std::optional<SecretBytes>> askPin(QPointer<DialogHost> host, bool creating) {
  // The host may have been destroyed between building the prompt and calling it; the QPointer then
  // reads as null.
  if (!host) co_return std::nullopt;
  const auto dialog = makeDialog<PinDialogModel>(creating);
  auto asking = host->show(dialog.get());
  const QVariant result = co_await asking;
  if (!result.isValid()) co_return std::nullopt;
  // takePin moves the buffer out, so it is empty unless submit accepted a PIN.
  SecretBytes pin = dialog->takePin();
  if (pin.empty()) co_return std::nullopt;
  co_return pin;
}

}  // namespace

PinDialogModel::PinDialogModel(bool createMode, QObject* parent)
    : DialogModel(QUrl(QStringLiteral("qrc:/Keldora/PinDialog.qml")), false, parent),
      m_createMode(createMode) {}

void PinDialogModel::submit(const QString& pin, const QString& confirmation) {
  // Submits after the dialog finished are ignored, so a later press cannot replace the PIN.
  if (isFinished()) return;
  if (!isPin(pin)) {
    setErrorText(QStringLiteral("Digite os 6 números do seu PIN."));
    return;
  }
  if (m_createMode && confirmation != pin) {
    setErrorText(QStringLiteral("Os PINs precisam ser iguais."));
    return;
  }
  // Six ASCII digits: their Latin-1 bytes are their UTF-8 bytes.
  m_pin = SecretBytes(kPinDigits);
  // isPin already proved six ASCII digits, so each QChar fits one byte and the kPinDigits-byte
  // buffer is filled exactly.
  std::transform(pin.cbegin(), pin.cend(), m_pin.data(),
                 [](QChar c) { return static_cast<unsigned char>(c.unicode()); });
  finish(true);
}

void PinDialogModel::setErrorText(const QString& text) {
  if (m_errorText == text) return;
  m_errorText = text;
  emit errorTextChanged();
}

PinPrompt pinPromptOn(DialogHost& host) {
  return [guard = QPointer<DialogHost>(&host)](bool creating) { return askPin(guard, creating); };
}

}  // namespace kd
