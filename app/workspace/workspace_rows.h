#pragma once

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "core/json.h"

namespace kd {

// One listed entry as the workspace draws it.
struct WorkspaceRow {
  QString id;
  QString title;     // the entry's title, followed by " ★" for a favourite
  QString subtitle;  // user name or kind label, " · ", where the entry lives
  QString icon;      // asset name of the kind's icon
  // What the row offers, in menu order: "copyUsername", "copyPassword", "copyCode", "openSite",
  // "edit" and "delete" or "restore".
  QStringList actions;
};

// The rows of the workspace's list. A row is described only when the list reads it, so a change
// of the search text costs the filtering alone, not a description of every listed entry.
class WorkspaceRowsModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("owned by the vault workspace")

 public:
  enum Role { IdRole = Qt::UserRole + 1, TitleRole, SubtitleRole, IconRole, ActionsRole };

  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  using Describe = std::function<WorkspaceRow(const Json& item)>;

  // Shows `items`, which belong to the catalog of `generation` (raised whenever the catalog is
  // rebuilt). Nothing is signalled when the same items of the same catalog are shown again, so
  // the list keeps its current row while unrelated state changes.
  void setItems(std::vector<const Json*> items, quint64 generation, Describe describe);

 private:
  const WorkspaceRow& rowAt(std::size_t index) const;

  std::vector<const Json*> m_items;
  quint64 m_generation = 0;
  Describe m_describe;
  mutable std::vector<std::optional<WorkspaceRow>> m_described;
};

}  // namespace kd
