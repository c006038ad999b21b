#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

namespace kd {

// The session controller's flags the sign-in panel is drawn from.
struct SignInPanelInputs {
  bool signedIn = false;
  bool savedOffer = false;
  bool savedAccess = false;
  bool hasKeyring = false;
  bool vaultReady = false;
  bool needsRelease = false;
  bool reconnecting = false;
  bool offline = false;
  bool emailCodeMode = false;
  bool emailCodeRequested = false;
  // A login approval was asked for and not yet received or abandoned.
  bool approvalRequested = false;
  // The comparison code of the pending pairing; empty when none is pending.
  QString pairingCode;
};

// What the sign-in and unlock panel shows for the session's state: the headline and the line
// under it, which groups, buttons and fields are shown (a control only when its group is too),
// and the texts that follow the state. Every property has a signal of its own, raised only when
// its value changes.
class SignInPanelModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("owned by the session controller")
  Q_PROPERTY(QString headline READ headline NOTIFY headlineChanged)
  Q_PROPERTY(QString subText READ subText NOTIFY subTextChanged)
  // Not signed in: "Esqueci a senha da conta" first, then the saved-access offer or the sign-in form.
  Q_PROPERTY(bool forgotPasswordShown READ forgotPasswordShown NOTIFY forgotPasswordShownChanged)
  Q_PROPERTY(bool savedOfferShown READ savedOfferShown NOTIFY savedOfferShownChanged)
  Q_PROPERTY(bool signInFormShown READ signInFormShown NOTIFY signInFormShownChanged)
  Q_PROPERTY(bool codeFieldShown READ codeFieldShown NOTIFY codeFieldShownChanged)
  Q_PROPERTY(QString codeFieldLabel READ codeFieldLabel NOTIFY codeFieldLabelChanged)
  Q_PROPERTY(QString loginButtonText READ loginButtonText NOTIFY loginButtonTextChanged)
  Q_PROPERTY(bool resendCodeShown READ resendCodeShown NOTIFY resendCodeShownChanged)
  Q_PROPERTY(QString approvalButtonText READ approvalButtonText NOTIFY approvalButtonTextChanged)
  Q_PROPERTY(bool abandonApprovalShown READ abandonApprovalShown NOTIFY abandonApprovalShownChanged)
  // Signed in: creating or opening the vault on this device.
  Q_PROPERTY(bool vaultActionsShown READ vaultActionsShown NOTIFY vaultActionsShownChanged)
  Q_PROPERTY(bool createVaultShown READ createVaultShown NOTIFY createVaultShownChanged)
  Q_PROPERTY(bool deviceUnlockShown READ deviceUnlockShown NOTIFY deviceUnlockShownChanged)
  Q_PROPERTY(bool signedInOfflineShown READ signedInOfflineShown NOTIFY signedInOfflineShownChanged)
  Q_PROPERTY(bool pairingButtonShown READ pairingButtonShown NOTIFY pairingButtonShownChanged)
  Q_PROPERTY(QString pairingButtonText READ pairingButtonText NOTIFY pairingButtonTextChanged)
  // A pairing is pending: its code and "Cancelar autorização".
  Q_PROPERTY(bool pairingShown READ pairingShown NOTIFY pairingShownChanged)
  Q_PROPERTY(QString pairingText READ pairingText NOTIFY pairingTextChanged)
  // The comparison code inside pairingText, for the screen to set apart.
  Q_PROPERTY(QString pairingCode READ pairingCode NOTIFY pairingCodeChanged)
  Q_PROPERTY(bool recoverVaultShown READ recoverVaultShown NOTIFY recoverVaultShownChanged)
  Q_PROPERTY(QString recoverVaultText READ recoverVaultText NOTIFY recoverVaultTextChanged)
  Q_PROPERTY(bool signOutShown READ signOutShown NOTIFY signOutShownChanged)

 public:
  // Starts with what the panel shows for default inputs: nobody signed in, nothing saved.
  explicit SignInPanelModel(QObject* parent = nullptr);

  // Follows the session's flags; raises the signals of the properties whose value changed.
  void update(const SignInPanelInputs& inputs);

  const QString& headline() const { return m_headline; }
  const QString& subText() const { return m_subText; }
  bool forgotPasswordShown() const { return m_forgotPasswordShown; }
  bool savedOfferShown() const { return m_savedOfferShown; }
  bool signInFormShown() const { return m_signInFormShown; }
  bool codeFieldShown() const { return m_codeFieldShown; }
  const QString& codeFieldLabel() const { return m_codeFieldLabel; }
  const QString& loginButtonText() const { return m_loginButtonText; }
  bool resendCodeShown() const { return m_resendCodeShown; }
  const QString& approvalButtonText() const { return m_approvalButtonText; }
  bool abandonApprovalShown() const { return m_abandonApprovalShown; }
  bool vaultActionsShown() const { return m_vaultActionsShown; }
  bool createVaultShown() const { return m_createVaultShown; }
  bool deviceUnlockShown() const { return m_deviceUnlockShown; }
  bool signedInOfflineShown() const { return m_signedInOfflineShown; }
  bool pairingButtonShown() const { return m_pairingButtonShown; }
  const QString& pairingButtonText() const { return m_pairingButtonText; }
  bool pairingShown() const { return m_pairingShown; }
  const QString& pairingText() const { return m_pairingText; }
  const QString& pairingCode() const { return m_pairingCode; }
  bool recoverVaultShown() const { return m_recoverVaultShown; }
  const QString& recoverVaultText() const { return m_recoverVaultText; }
  bool signOutShown() const { return m_signOutShown; }

 signals:
  void headlineChanged();
  void subTextChanged();
  void forgotPasswordShownChanged();
  void savedOfferShownChanged();
  void signInFormShownChanged();
  void codeFieldShownChanged();
  void codeFieldLabelChanged();
  void loginButtonTextChanged();
  void resendCodeShownChanged();
  void approvalButtonTextChanged();
  void abandonApprovalShownChanged();
  void vaultActionsShownChanged();
  void createVaultShownChanged();
  void deviceUnlockShownChanged();
  void signedInOfflineShownChanged();
  void pairingButtonShownChanged();
  void pairingButtonTextChanged();
  void pairingShownChanged();
  void pairingTextChanged();
  void pairingCodeChanged();
  void recoverVaultShownChanged();
  void recoverVaultTextChanged();
  void signOutShownChanged();

 private:
  // Sets `current` to `next` and raises `changed` when they differ.
  template <typename T>
  void replace(T& current, const T& next, void (SignInPanelModel::*changed)());

  QString m_headline;
  QString m_subText;
  bool m_forgotPasswordShown = false;
  bool m_savedOfferShown = false;
  bool m_signInFormShown = false;
  bool m_codeFieldShown = false;
  QString m_codeFieldLabel;
  QString m_loginButtonText;
  bool m_resendCodeShown = false;
  QString m_approvalButtonText;
  bool m_abandonApprovalShown = false;
  bool m_vaultActionsShown = false;
  bool m_createVaultShown = false;
  bool m_deviceUnlockShown = false;
  bool m_signedInOfflineShown = false;
  bool m_pairingButtonShown = false;
  QString m_pairingButtonText;
  bool m_pairingShown = false;
  QString m_pairingText;
  QString m_pairingCode;
  bool m_recoverVaultShown = false;
  QString m_recoverVaultText;
  bool m_signOutShown = false;
};

}  // namespace kd
