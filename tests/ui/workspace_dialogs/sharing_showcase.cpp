// Shows one sharing dialog over sample records for a screenshot, set up the way the application
// sets up its window: `sharing_showcase confirmar|conferido|identidade|dono|membro|transferencia|
// destinatario|muitos|convite|convites|sem-convites`.
#include <QGuiApplication>
#include <QQuickItem>

#include "controls/confirm_dialog.h"
#include "dialog_showcase.h"
#include "sharing_samples.h"
#include "workspace/identity_dialog.h"
#include "workspace/inbox_dialog.h"
#include "workspace/invite_dialog.h"
#include "workspace/members_dialog.h"

using namespace kd;

namespace {

// Builds the model for one mode name and gives each model `parent` as its parent; a name that
// matches none of the branches falls through to the owner's view of the sample vault, the same as
// "dono".
DialogModel* dialogFor(const QString& mode, QObject* parent) {
  // The two confirm modes differ in one thing: "conferido" starts with the comparison box ticked,
  // so the confirming button is drawn enabled.
  if (mode == QLatin1String("confirmar") || mode == QLatin1String("conferido")) {
    auto* question = new ConfirmDialogModel(
        QStringLiteral("Liberar acesso"),
        QStringLiteral("Compare o código com davi@example.com. A pessoa encontra este código em Minha "
                       "identidade. Acesso: Leitura e edição."),
        QStringLiteral("Cancelar"), QStringLiteral("Liberar acesso cifrado"), parent);
    question->setFingerprint(test::kSampleFingerprint);
    question->setCompared(mode == QLatin1String("conferido"));
    return question;
  }
  if (mode == QLatin1String("identidade")) return new IdentityDialogModel(test::kSampleFingerprint, parent);
  if (mode == QLatin1String("membro"))
    return new MembersDialogModel(test::sharedVaultAs("edit"), test::kEditorId, true, parent);
  // "transferencia" is the owner's view of a transfer to Bruno; "destinatario" below is Bruno's
  // own view as the addressee of that transfer.
  if (mode == QLatin1String("transferencia"))
    return new MembersDialogModel(test::sharedVaultAs("owner", "u-bruno"), test::kOwnerId, true, parent);
  if (mode == QLatin1String("destinatario"))
    return new MembersDialogModel(test::sharedVaultAs("edit", "u-bruno"), test::kEditorId, true, parent);
  // The crowded vault has 15 member lines, enough to need scrolling.
  if (mode == QLatin1String("muitos"))
    return new MembersDialogModel(test::crowdedVault(), test::kOwnerId, true, parent);
  if (mode == QLatin1String("convite")) return new InviteDialogModel(test::sharedVault(), parent);
  if (mode == QLatin1String("convites")) return new InboxDialogModel(test::receivedInvitations(), parent);
  // An empty array draws the inbox's empty message.
  if (mode == QLatin1String("sem-convites")) return new InboxDialogModel(Json::array(), parent);
  return new MembersDialogModel(test::sharedVault(), test::kOwnerId, true, parent);
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication application(argc, argv);
  // Without an argument the owner's view is shown.
  const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("dono");
  test::DialogShowcase showcase;
  // Exit code 1 when the showcase cannot open; no dialog is shown then.
  if (!showcase.open()) return 1;
  // The value returned by show is held in a local that lives until exec returns.
  auto shown = showcase.host.show(dialogFor(mode, &showcase.view));
  return QGuiApplication::exec();
}
