#pragma once

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QString>
#include <vector>

namespace kd {

// One listed entry as the workspace draws it.
struct WorkspaceRow {
  QString id;
  QString title;     // the entry's title, followed by " ★" for a favourite
  QString subtitle;  // user name or kind label, " · ", where the entry lives
  QString icon;      // asset name of the kind's icon
};

// The rows of the workspace's list, replaced as a whole at every redraw.
class WorkspaceRowsModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("owned by the vault workspace")

 public:
  enum Role { IdRole = Qt::UserRole + 1, TitleRole, SubtitleRole, IconRole };

  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // Replaces the rows; nothing is signalled when they are the same as before, so the list keeps
  // its current row while unrelated state changes.
  void setRows(std::vector<WorkspaceRow> rows);

 private:
  std::vector<WorkspaceRow> m_rows;
};

}  // namespace kd
