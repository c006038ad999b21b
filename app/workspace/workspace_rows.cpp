/*
 * A list model over item pointers that describes each row lazily. setItems resets the model and
 * empties the cache of descriptions. data asks rowAt, which calls the describe function the first
 * time a row is read and keeps that row until the next reset.
 */
#include "workspace_rows.h"

#include <utility>

namespace kd {

int WorkspaceRowsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_items.size());
}

QVariant WorkspaceRowsModel::data(const QModelIndex& index, int role) const {
  // rowCount() with no argument uses an invalid parent, so it gives the item count.
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
  const WorkspaceRow& row = rowAt(static_cast<std::size_t>(index.row()));
  switch (role) {
    case IdRole:
      return row.id;
    case TitleRole:
      return row.title;
    case SubtitleRole:
      return row.subtitle;
    case IconRole:
      return row.icon;
    case ActionsRole:
      return row.actions;
    default:
      return {};
  }
}

QHash<int, QByteArray> WorkspaceRowsModel::roleNames() const {
  return {{IdRole, "itemId"},
          {TitleRole, "title"},
          {SubtitleRole, "subtitle"},
          {IconRole, "kindIcon"},
          {ActionsRole, "rowActions"}};
}

void WorkspaceRowsModel::setItems(std::vector<const Json*> items, quint64 generation, Describe describe) {
  // The same generation with the same pointers skips the reset, which keeps the cached rows and
  // the previous describe function.
  if (generation == m_generation && items == m_items) return;
  beginResetModel();
  m_items = std::move(items);
  m_generation = generation;
  m_describe = std::move(describe);
  m_described.assign(m_items.size(), std::nullopt);
  endResetModel();
}

const WorkspaceRow& WorkspaceRowsModel::rowAt(std::size_t index) const {
  std::optional<WorkspaceRow>& row = m_described[index];
  // The item pointers must stay valid until the next setItems, because a row is described only
  // when it is first read.
  if (!row) row = m_describe(*m_items[index]);
  return *row;
}

}  // namespace kd
