#pragma once

#include <QtQml/qqmlregistration.h>
#include <QString>
#include <QVariantList>

#include "dialog_model.h"

namespace kd {

// A titled list of options; choosing one closes the dialog with that option's id, and
// dismissing it answers nothing.
class ChoiceDialogModel : public kd::DialogModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("created by the flow that asks")
  Q_PROPERTY(QString title READ title CONSTANT)
  // An explanation above the options; empty for none.
  Q_PROPERTY(QString text READ text CONSTANT)
  // Entries {"id": text, "label": text}, in the order given.
  Q_PROPERTY(QVariantList options READ options CONSTANT)

 public:
  struct Option {
    QString id;
    QString label;
  };
  ChoiceDialogModel(QString title, const QList<Option>& options, QString text = QString(),
                    QObject* parent = nullptr);

  const QString& title() const { return m_title; }
  const QString& text() const { return m_text; }
  const QVariantList& options() const { return m_options; }

  Q_INVOKABLE void choose(int index);

 private:
  QString m_title;
  QString m_text;
  QVariantList m_options;
};

}  // namespace kd
