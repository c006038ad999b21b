/*
 * Flattens the pending requests into title and subtitle maps for the QML list, and reports the
 * chosen row by its index without closing.
 */
#include "devices_dialog.h"

#include <QVariantMap>

namespace kd {

DevicesDialogModel::DevicesDialogModel(const QList<Request>& requests, QObject* parent)
    : DialogModel(QUrl(QStringLiteral("qrc:/Keldora/DevicesDialog.qml")), true, parent) {
  for (const Request& request : requests)
    m_requests.append(
        QVariantMap{{QStringLiteral("title"), request.deviceName},
                    {QStringLiteral("subtitle"), QStringLiteral("Conta e cofre · ") + request.code}});
}

void DevicesDialogModel::authorize(int index) {
  // An out-of-range row or a finished dialog emits nothing. The index matches the order of the
  // requests passed in.
  if (index < 0 || index >= m_requests.size() || isFinished()) return;
  emit authorizeRequested(index);
}

}  // namespace kd
