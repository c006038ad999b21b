/*
 * Derives everything the sign-in panel shows from one set of session flags. headlinesFor picks the
 * headline pair by priority: the saved-access offer first, then signed out, no keyring, release
 * while reconnecting, release, offline, and the default last. update recomputes every property
 * from its inputs, and replace stores each value, raising its own signal only on a change. The
 * constructor runs update with default inputs, so the properties never stay blank.
 */
#include "sign_in_panel_model.h"

#include <utility>

namespace kd {
namespace {

// The headline and the line under it, the first that fits.
std::pair<QString, QString> headlinesFor(const SignInPanelInputs& in) {
  // Order matters: the saved-access offer wins over the plain signed-out text, and release while
  // reconnecting is tested before plain release.
  if (!in.signedIn && in.savedOffer)
    return {QStringLiteral("Bom ter você de volta."),
            QStringLiteral("Seu acesso está salvo. Use o desbloqueio do aparelho ou seu PIN do Keldora.")};
  if (!in.signedIn)
    return {QStringLiteral("Sua vida digital,\nem boas mãos."),
            QStringLiteral("Entre uma vez e mantenha seu acesso salvo. Você escolhe se quer proteger o cofre "
                           "com PIN ou biometria.")};
  if (!in.hasKeyring)
    return {QStringLiteral("Um cofre só seu."),
            QStringLiteral("Use sua digital, seu rosto ou seu PIN para continuar.")};
  if (in.needsRelease && in.reconnecting)
    return {QStringLiteral("Reconecte este aparelho."),
            QStringLiteral("Confirme este aparelho para continuar com suas senhas.")};
  if (in.needsRelease)
    return {QStringLiteral("Libere seu cofre neste aparelho."),
            QStringLiteral("Confirme este aparelho uma vez. Depois, seu acesso fica salvo.")};
  if (in.offline)
    return {QStringLiteral("Bem-vindo de volta."),
            QStringLiteral("Seu cofre protegido está disponível mesmo sem conexão.")};
  return {QStringLiteral("Bem-vindo de volta."),
          QStringLiteral("Use sua digital, seu rosto ou seu PIN para continuar.")};
}

// The label of the button that asks another device, or checks once a request is pending.
QString askOrCheck(bool pending) {
  return pending ? QStringLiteral("Verificar autorização") : QStringLiteral("Autorizar por outro aparelho");
}

}  // namespace

// Signals raised here reach no listener yet; this only fills the properties with the default
// panel.
SignInPanelModel::SignInPanelModel(QObject* parent) : QObject(parent) {
  update(SignInPanelInputs{});
}

template <typename T>
void SignInPanelModel::replace(T& current, const T& next, void (SignInPanelModel::*changed)()) {
  // Equal values raise no signal, so calling update repeatedly with the same inputs is silent.
  if (current == next) return;
  current = next;
  emit(this->*changed)();
}

void SignInPanelModel::update(const SignInPanelInputs& in) {
  const auto [headline, subText] = headlinesFor(in);
  replace(m_headline, headline, &SignInPanelModel::headlineChanged);
  replace(m_subText, subText, &SignInPanelModel::subTextChanged);

  // A control is shown only when its group is.
  const bool form = !in.signedIn && !in.savedOffer;
  // The forgotten-password link shows whenever nobody is signed in, even beside the saved-access
  // offer.
  replace(m_forgotPasswordShown, !in.signedIn, &SignInPanelModel::forgotPasswordShownChanged);
  replace(m_savedOfferShown, !in.signedIn && in.savedOffer, &SignInPanelModel::savedOfferShownChanged);
  replace(m_signInFormShown, form, &SignInPanelModel::signInFormShownChanged);
  // In e-mail mode the code field waits until a code was requested; with emailCodeMode true and
  // emailCodeRequested false it stays hidden, and the button offers to send the code.
  replace(m_codeFieldShown, form && (!in.emailCodeMode || in.emailCodeRequested),
          &SignInPanelModel::codeFieldShownChanged);
  replace(m_codeFieldLabel,
          in.emailCodeMode ? QStringLiteral("Código recebido por e-mail")
                           : QStringLiteral("Código do autenticador, se ativado"),
          &SignInPanelModel::codeFieldLabelChanged);
  replace(m_loginButtonText,
          in.emailCodeMode && !in.emailCodeRequested ? QStringLiteral("Enviar código por e-mail")
                                                     : QStringLiteral("Entrar na conta →"),
          &SignInPanelModel::loginButtonTextChanged);
  replace(m_resendCodeShown, form && in.emailCodeRequested, &SignInPanelModel::resendCodeShownChanged);
  // The label follows the pending approval even outside the form; its visibility is left to the
  // panel.
  replace(m_approvalButtonText, askOrCheck(in.approvalRequested),
          &SignInPanelModel::approvalButtonTextChanged);
  replace(m_abandonApprovalShown, form && in.approvalRequested,
          &SignInPanelModel::abandonApprovalShownChanged);

  // Device unlock and the signed-in-offline option both need a keyring and saved access.
  const bool savedKeyring = in.signedIn && in.hasKeyring && in.savedAccess;
  replace(m_vaultActionsShown, in.signedIn, &SignInPanelModel::vaultActionsShownChanged);
  replace(m_createVaultShown, in.signedIn && !in.hasKeyring, &SignInPanelModel::createVaultShownChanged);
  // Offline, device unlock shows even before the vault is ready; signed-in-offline needs both a
  // ready vault and a connection.
  replace(m_deviceUnlockShown, savedKeyring && (in.vaultReady || in.offline),
          &SignInPanelModel::deviceUnlockShownChanged);
  replace(m_signedInOfflineShown, savedKeyring && in.vaultReady && !in.offline,
          &SignInPanelModel::signedInOfflineShownChanged);
  // Pairing needs the service, so it is hidden offline.
  const bool pairing = in.signedIn && in.hasKeyring && !in.offline;
  replace(m_pairingButtonShown, pairing, &SignInPanelModel::pairingButtonShownChanged);
  replace(m_pairingButtonText, askOrCheck(!in.pairingCode.isEmpty()),
          &SignInPanelModel::pairingButtonTextChanged);
  replace(m_pairingShown, in.signedIn && !in.pairingCode.isEmpty(), &SignInPanelModel::pairingShownChanged);
  // An empty code yields empty text; otherwise the code is inserted at %1.
  replace(m_pairingText,
          in.pairingCode.isEmpty()
              ? QString()
              : QStringLiteral("No outro aparelho, abra Minha conta → Dispositivos e aprove o "
                               "código %1. Este cofre abrirá automaticamente.")
                    .arg(in.pairingCode),
          &SignInPanelModel::pairingTextChanged);
  replace(m_pairingCode, in.pairingCode, &SignInPanelModel::pairingCodeChanged);
  replace(m_recoverVaultShown, in.signedIn && in.hasKeyring, &SignInPanelModel::recoverVaultShownChanged);
  replace(m_recoverVaultText,
          in.offline ? QStringLiteral("Usar senha ou chave de recuperação")
                     : QStringLiteral("Não consigo acessar outro dispositivo"),
          &SignInPanelModel::recoverVaultTextChanged);

  // Sign-out also shows for saved access without a signed-in session.
  replace(m_signOutShown, in.signedIn || in.savedAccess, &SignInPanelModel::signOutShownChanged);
}

}  // namespace kd
