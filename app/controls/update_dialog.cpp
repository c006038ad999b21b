/*
 * Backs the update settings dialog. Its fixed texts come from the status map, with built-in
 * fallbacks, and each of its two actions sends one call on the method channel. begin sets busy and
 * clears the error before a call. The reply handler calls end, which clears busy and sets or
 * clears the error text. Both actions return at once while busy, so only one call runs at a time.
 */
#include "update_dialog.h"

#include <QPointer>

namespace kd {
namespace {

// The map's value is used only when it holds a string; a missing key or another type gives the
// fallback.
QString textOr(const QVariantMap& status, const QString& key, const QString& fallback) {
  const QVariant value = status.value(key);
  return value.typeId() == QMetaType::QString ? value.toString() : fallback;
}

}  // namespace

UpdateDialogModel::UpdateDialogModel(MethodChannel channel, QVariantMap status, QObject* parent)
    : DialogModel(QUrl(QStringLiteral("qrc:/Keldora/UpdateDialog.qml")), true, parent),
      m_channel(std::move(channel)),
      m_status(std::move(status)) {
  const QVariant automatic = m_status.value(QStringLiteral("automatic"));
  // Only a real boolean true counts; a missing entry or a string "true" leaves automatic off.
  m_automatic = automatic.typeId() == QMetaType::Bool && automatic.toBool();
}

QString UpdateDialogModel::versionText() const {
  // A missing version or build shows as empty text after its label.
  return QStringLiteral("Versão ") + m_status.value(QStringLiteral("version")).toString() +
         QStringLiteral(" · build ") + m_status.value(QStringLiteral("build")).toString();
}

QString UpdateDialogModel::automaticTitle() const {
  return textOr(m_status, QStringLiteral("automaticTitle"), QStringLiteral("Atualizar automaticamente"));
}

QString UpdateDialogModel::automaticDescription() const {
  return textOr(m_status, QStringLiteral("automaticDescription"),
                QStringLiteral("Baixar versões verificadas e instalar quando o aplicativo puder fechar."));
}

void UpdateDialogModel::setAutomatic(bool automatic) {
  if (m_busy) return;
  begin();
  m_channel.invokeMethod(
      QStringLiteral("setAutomatic"), automatic,
      [self = QPointer<UpdateDialogModel>(this), automatic](const MethodReply& reply) {
        // The QPointer makes a reply after the model's deletion a no-op, and isFinished covers a
        // dialog that closed but still exists.
        if (!self || self->isFinished()) return;
        const bool saved = reply.kind == MethodReply::Kind::Success;
        // The switch moves only after the channel confirms; end's changed signal also updates the
        // automatic property, and on failure it keeps its old value.
        if (saved) self->m_automatic = automatic;
        self->end(saved ? QString() : QStringLiteral("Não foi possível salvar a preferência."));
      });
}

void UpdateDialogModel::checkNow() {
  if (m_busy) return;
  begin();
  m_channel.invokeMethod(
      QStringLiteral("check"), {}, [self = QPointer<UpdateDialogModel>(this)](const MethodReply& reply) {
        if (!self || self->isFinished()) return;
        // A successful check closes this dialog; a failure keeps it open with the error text.
        if (reply.kind == MethodReply::Kind::Success)
          self->dismiss();
        else
          self->end(
              QStringLiteral("Não foi possível verificar agora. Tente novamente quando estiver conectado."));
      });
}

void UpdateDialogModel::begin() {
  m_busy = true;
  m_errorText.clear();
  emit changed();
}

void UpdateDialogModel::end(const QString& errorText) {
  m_busy = false;
  m_errorText = errorText;
  emit changed();
}

}  // namespace kd
