/*
 * Turns the given options into maps the QML list reads, and closes the dialog with the id of the
 * chosen option.
 */
#include "choice_dialog.h"

#include <QVariantMap>

namespace kd {

ChoiceDialogModel::ChoiceDialogModel(QString title, const QList<Option>& options, QString text,
                                     QObject* parent)
    : DialogModel(QUrl(QStringLiteral("qrc:/Keldora/ChoiceDialog.qml")), true, parent),
      m_title(std::move(title)),
      m_text(std::move(text)) {
  // The order is kept, so a QML row index maps straight to its option.
  for (const Option& option : options)
    m_options.append(QVariantMap{{QStringLiteral("id"), option.id}, {QStringLiteral("label"), option.label}});
}

void ChoiceDialogModel::choose(int index) {
  // An index outside the list, such as -1, is ignored and the dialog stays open.
  if (index < 0 || index >= m_options.size()) return;
  finish(m_options.at(index).toMap().value(QStringLiteral("id")));
}

}  // namespace kd
