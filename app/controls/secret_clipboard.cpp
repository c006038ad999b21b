/*
 * Puts text on the system clipboard in a new QMimeData. For secrets it also adds format entries
 * asking clipboard managers and system history to skip it. It then reads the clipboard back to
 * report whether the text arrived.
 */
#include "secret_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace kd {
namespace {

#ifdef Q_OS_WIN
// A Windows clipboard format of the given name, through Qt's name for arbitrary formats.
QString windowsFormat(const char* name) {
  // Qt maps this MIME form onto a Windows clipboard format registered under that name.
  return QStringLiteral("application/x-qt-windows-mime;value=\"%1\"").arg(QLatin1String(name));
}
#endif

void markAsSecret(QMimeData& data) {
  data.setData(QLatin1String(SecretClipboard::kPasswordManagerHint), QByteArrayLiteral("secret"));
#ifdef Q_OS_WIN
  // A zero DWORD in each of these formats asks Windows to keep the content out of monitoring,
  // clipboard history and cloud sync.
  const QByteArray dwordZero(4, '\0');
  data.setData(windowsFormat("ExcludeClipboardContentFromMonitorProcessing"), dwordZero);
  data.setData(windowsFormat("CanIncludeInClipboardHistory"), dwordZero);
  data.setData(windowsFormat("CanUploadToCloudClipboard"), dwordZero);
#endif
}

}  // namespace

bool SecretClipboard::copy(const QString& text, bool secret) const {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return false;
  auto* data = new QMimeData;
  data->setText(text);
  if (secret) markAsSecret(*data);
  clipboard->setMimeData(data);  // the clipboard owns it now
  // Reading back reports false when the clipboard refused or replaced the data.
  const QMimeData* held = clipboard->mimeData();
  return held && held->text() == text;
}

}  // namespace kd
