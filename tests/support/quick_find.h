#pragma once

#include <QList>
#include <QQuickItem>
#include <QString>

namespace kd::test {

// Items of the visual tree by objectName, popups included (they live in the window's overlay).
inline QList<QQuickItem*> findItems(QQuickItem* from, const QString& name) {
  QList<QQuickItem*> found;
  for (QQuickItem* child : from->childItems()) {
    if (child->objectName() == name) found.append(child);
    found.append(findItems(child, name));
  }
  return found;
}

inline QQuickItem* findItem(QQuickItem* from, const QString& name) {
  const QList<QQuickItem*> found = findItems(from, name);
  return found.isEmpty() ? nullptr : found.first();
}

}  // namespace kd::test
