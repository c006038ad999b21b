/*
 * Only stores the fingerprint it is given, for the dialog to read.
 */
#include "identity_dialog.h"

#include <utility>

namespace kd {

IdentityDialogModel::IdentityDialogModel(QString fingerprint, QObject* parent)
    : DialogModel(QUrl(QStringLiteral("qrc:/Keldora/IdentityDialog.qml")), true, parent),
      m_fingerprint(std::move(fingerprint)) {}

}  // namespace kd
