#pragma once

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <optional>

#include "controls/dialog_model.h"
#include "core/json.h"

namespace kd {

// "Pessoas e permissões": the people of one collection, its pending ownership transfer and its
// invitations, with what this user may do about them.
//
// Every action finishes the dialog with a QVariantMap {"action": one of the *Action texts}. The
// actions on one record add "value": the position (int) of that record in the collection's
// "members" array ("transfer", "remove") or "invitations" array ("grant", "cancel"); recordOf()
// reads the record back. "Fechar", Escape, a press outside and closeAll finish without a result.
class MembersDialogModel : public kd::DialogModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("opened by the vault workspace")
  Q_PROPERTY(QString collectionTitle READ collectionTitle CONSTANT)
  Q_PROPERTY(bool transferPending READ transferPending CONSTANT)
  Q_PROPERTY(bool acceptTransferShown READ acceptTransferShown CONSTANT)
  Q_PROPERTY(bool cancelTransferShown READ cancelTransferShown CONSTANT)
  // One per member, in the collection's order: {"email", "permission" (its label),
  // "transferShown", "removeShown"}.
  Q_PROPERTY(QVariantList members READ members CONSTANT)
  // The owner with writes allowed: the invitations and "Convidar pessoa" are shown.
  Q_PROPERTY(bool managing READ managing CONSTANT)
  // One per invitation, in the collection's order, only while managing: {"email", "state" (its
  // label), "grantShown"}.
  Q_PROPERTY(QVariantList invitations READ invitations CONSTANT)

 public:
  static inline const QString transferAction = QStringLiteral("transfer");
  static inline const QString removeAction = QStringLiteral("remove");
  static inline const QString grantAction = QStringLiteral("grant");
  static inline const QString cancelAction = QStringLiteral("cancel");
  static inline const QString acceptTransferAction = QStringLiteral("acceptTransfer");
  static inline const QString cancelTransferAction = QStringLiteral("cancelTransfer");
  static inline const QString inviteAction = QStringLiteral("invite");

  // `collection`: the sharing client's collection record ("data"."title", "kind", "permission",
  // "members", "invitations", "transfer"). `ownUserId`: this user's id. `writesAllowed`: the
  // session may change the vault now.
  MembersDialogModel(const Json& collection, const QString& ownUserId, bool writesAllowed,
                     QObject* parent = nullptr);

  const QString& collectionTitle() const { return m_collectionTitle; }
  bool transferPending() const { return m_transferPending; }
  bool acceptTransferShown() const { return m_acceptTransferShown; }
  bool cancelTransferShown() const { return m_cancelTransferShown; }
  bool managing() const { return m_managing; }
  QVariantList members() const;
  QVariantList invitations() const;

  // Each finishes only when its action is offered for that record.
  Q_INVOKABLE void transfer(int member);
  Q_INVOKABLE void remove(int member);
  Q_INVOKABLE void grant(int invitation);
  Q_INVOKABLE void cancelInvitation(int invitation);
  Q_INVOKABLE void acceptTransfer();
  Q_INVOKABLE void cancelTransfer();
  Q_INVOKABLE void invite();

  // The member or invitation record a result names, from the collection the dialog was made
  // from; none for a result without one or a position out of range.
  static std::optional<Json> recordOf(const Json& collection, const QVariant& result);

 private:
  struct Member {
    QString email;
    QString permission;
    bool transferShown;
    bool removeShown;
  };
  struct Invitation {
    QString email;
    QString state;
    bool grantShown;
  };

  void finishWith(const QString& action);
  void finishWith(const QString& action, int position, bool offered);

  QString m_collectionTitle;
  bool m_transferPending = false;
  bool m_acceptTransferShown = false;
  bool m_cancelTransferShown = false;
  bool m_managing = false;
  QList<Member> m_members;
  QList<Invitation> m_invitations;
};

}  // namespace kd
