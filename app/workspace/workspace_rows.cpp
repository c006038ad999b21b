#include "workspace_rows.h"

#include <algorithm>
#include <utility>

namespace kd {
namespace {

bool sameRow(const WorkspaceRow& a, const WorkspaceRow& b) {
  return a.id == b.id && a.title == b.title && a.subtitle == b.subtitle && a.icon == b.icon;
}

}  // namespace

int WorkspaceRowsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant WorkspaceRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
  const WorkspaceRow& row = m_rows[static_cast<std::size_t>(index.row())];
  switch (role) {
    case IdRole:
      return row.id;
    case TitleRole:
      return row.title;
    case SubtitleRole:
      return row.subtitle;
    case IconRole:
      return row.icon;
    default:
      return {};
  }
}

QHash<int, QByteArray> WorkspaceRowsModel::roleNames() const {
  return {{IdRole, "itemId"}, {TitleRole, "title"}, {SubtitleRole, "subtitle"}, {IconRole, "kindIcon"}};
}

void WorkspaceRowsModel::setRows(std::vector<WorkspaceRow> rows) {
  if (std::equal(rows.begin(), rows.end(), m_rows.begin(), m_rows.end(), sameRow)) return;
  beginResetModel();
  m_rows = std::move(rows);
  endResetModel();
}

}  // namespace kd
