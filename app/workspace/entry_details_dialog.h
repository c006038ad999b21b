#pragma once

#include <QtQml/qqmlregistration.h>
#include <QString>
#include <QVariantList>

#include "controls/dialog_model.h"
#include "core/json.h"

namespace kd {

// The read-only view of one entry: its header, its values (secrets masked), its notes and the
// actions the person may take on it. An action finishes the dialog with its result text
// ("favorite", "delete", "share", "edit", "members" or "openSite"); the close button, Escape and closeAll
// finish it without a result. A press outside does not close it.
class EntryDetailsDialogModel : public kd::DialogModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("opened by the vault workspace")
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
  // Each line: {"label", "value", "secret" (masked at first), "otp" (a one-time-code key)}.
  Q_PROPERTY(QVariantList lines READ lines CONSTANT)
  Q_PROPERTY(QString notes READ notes CONSTANT)
  Q_PROPERTY(bool favorite READ favorite CONSTANT)
  Q_PROPERTY(bool deleted READ deleted CONSTANT)
  Q_PROPERTY(bool inCollection READ inCollection CONSTANT)
  Q_PROPERTY(bool canChange READ canChange CONSTANT)
  Q_PROPERTY(bool shareShown READ shareShown CONSTANT)
  Q_PROPERTY(bool hasUsername READ hasUsername CONSTANT)
  Q_PROPERTY(bool hasPassword READ hasPassword CONSTANT)
  // The entry has a site a browser may open ("Abrir site").
  Q_PROPERTY(bool siteShown READ siteShown CONSTANT)

 public:
  static inline const QString favoriteResult = QStringLiteral("favorite");
  static inline const QString deleteResult = QStringLiteral("delete");
  static inline const QString shareResult = QStringLiteral("share");
  static inline const QString editResult = QStringLiteral("edit");
  static inline const QString membersResult = QStringLiteral("members");
  static inline const QString openSiteResult = QStringLiteral("openSite");

  // `item`: the item record with its "data". `source`: where it lives (the workspace's source
  // text). `canChange`: online, writes allowed and the item editable. `canShare`: the
  // workspace can share items, which offers "Compartilhar" for a live personal item.
  EntryDetailsDialogModel(const Json& item, const QString& source, bool canChange, bool canShare,
                          QObject* parent = nullptr);

  const QString& title() const { return m_title; }
  const QString& subtitle() const { return m_subtitle; }
  const QVariantList& lines() const { return m_lines; }
  const QString& notes() const { return m_notes; }
  bool favorite() const { return m_favorite; }
  bool deleted() const { return m_deleted; }
  bool inCollection() const { return m_inCollection; }
  bool canChange() const { return m_canChange; }
  bool shareShown() const { return m_shareShown; }
  bool hasUsername() const { return !m_username.isEmpty(); }
  bool hasPassword() const { return !m_password.isEmpty(); }
  bool siteShown() const { return m_siteShown; }

  // Copy the user name (plain) or the password (kept out of clipboard history); false when there
  // is none or the clipboard refused it.
  Q_INVOKABLE bool copyUsername() const;
  Q_INVOKABLE bool copyPassword() const;

  Q_INVOKABLE void toggleFavorite() { finishWith(favoriteResult, m_canChange); }
  Q_INVOKABLE void removeOrRestore() { finishWith(deleteResult, m_canChange); }
  Q_INVOKABLE void share() { finishWith(shareResult, m_shareShown); }
  Q_INVOKABLE void edit() { finishWith(editResult, m_canChange); }
  Q_INVOKABLE void members() { finishWith(membersResult, m_inCollection); }
  Q_INVOKABLE void openSite() { finishWith(openSiteResult, m_siteShown); }

 private:
  // Finishes with `result` only when that action is offered.
  void finishWith(const QString& result, bool offered);

  QString m_title;
  QString m_subtitle;
  QVariantList m_lines;
  QString m_notes;
  QString m_username;
  QString m_password;
  bool m_favorite;
  bool m_deleted;
  bool m_siteShown = false;
  bool m_inCollection;
  bool m_canChange;
  bool m_shareShown;
};

}  // namespace kd
