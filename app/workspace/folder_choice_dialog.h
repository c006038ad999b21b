#pragma once

#include <QtQml/qqmlregistration.h>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include "controls/dialog_model.h"
#include "core/json.h"

namespace kd {

// "Pastas do acesso": one check box per folder. The selection keeps the entry's current folder
// ids first (also ids of folders not in the list), then the newly checked ones in the order they
// were checked. "Aplicar" finishes with the selection (a QStringList); "Cancelar", Escape or a
// press outside finish without a result.
class FolderChoiceDialogModel : public kd::DialogModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("opened by the entry editor")
  // Each row: {"id", "title", "checked"}, in the order of the folder list.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY selectionChanged)
  Q_PROPERTY(QStringList selection READ selection NOTIFY selectionChanged)
  Q_PROPERTY(QString emptyText READ emptyText CONSTANT)

 public:
  // `folders`: folder items with "id" and "data"."title". `current`: the entry's folder ids.
  FolderChoiceDialogModel(const Json& folders, QStringList current, QObject* parent = nullptr);

  QVariantList rows() const;
  const QStringList& selection() const { return m_selection; }
  static QString emptyText();

  Q_INVOKABLE void setChecked(const QString& id, bool checked);
  Q_INVOKABLE void apply() { finish(m_selection); }
  Q_INVOKABLE void cancel() { dismiss(); }

 signals:
  void selectionChanged();

 private:
  struct Folder {
    QString id;
    QString title;
  };
  QList<Folder> m_folders;
  QStringList m_selection;
};

}  // namespace kd
