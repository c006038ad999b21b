/*
 * Pins what SignInPanelModel derives from a set of session flags: its headline and sub-text, its
 * button and field texts, and which boolean "shown" properties are true. inputsWith turns a list
 * of flag names into SignInPanelInputs through member pointers. ownProperties and shownGroups then
 * read the model through the Qt meta-object, so every boolean property is compared without naming
 * its accessor. The last test attaches a spy to each property's notify signal between two updates,
 * to prove that only changed values signal.
 */
#include <QMetaProperty>
#include <QSignalSpy>
#include <QTest>
#include <map>
#include <memory>
#include <vector>

#include "session/sign_in_panel_model.h"

using namespace kd;
using namespace Qt::StringLiterals;

namespace {

// The flag that stands for a pending pairing, and the code it shows.
const QString kPairingPending = u"pairingPending"_s;
// The pairing code is a string, not a bool, so a pseudo-flag sets it. Without that flag it stays
// empty, and the model then reports an empty pairingCode.
const QString kPairingCode = u"3F0A-91C2-7B44"_s;

// Inputs with the named flags set, the others cleared.
SignInPanelInputs inputsWith(const QStringList& flags) {
  // The member-pointer map is built once. at() throws std::out_of_range for a name it does not
  // know, so a misspelt flag in a data row fails loudly instead of silently leaving a flag unset.
  static const std::map<QString, bool SignInPanelInputs::*> members{
      {u"signedIn"_s, &SignInPanelInputs::signedIn},
      {u"savedOffer"_s, &SignInPanelInputs::savedOffer},
      {u"savedAccess"_s, &SignInPanelInputs::savedAccess},
      {u"hasKeyring"_s, &SignInPanelInputs::hasKeyring},
      {u"vaultReady"_s, &SignInPanelInputs::vaultReady},
      {u"needsRelease"_s, &SignInPanelInputs::needsRelease},
      {u"reconnecting"_s, &SignInPanelInputs::reconnecting},
      {u"offline"_s, &SignInPanelInputs::offline},
      {u"emailCodeMode"_s, &SignInPanelInputs::emailCodeMode},
      {u"emailCodeRequested"_s, &SignInPanelInputs::emailCodeRequested},
      {u"approvalRequested"_s, &SignInPanelInputs::approvalRequested}};
  SignInPanelInputs inputs;
  for (const QString& flag : flags) {
    if (flag == kPairingPending)
      inputs.pairingCode = kPairingCode;
    else
      inputs.*members.at(flag) = true;
  }
  return inputs;
}

// The model's own properties (QObject's objectName left aside).
std::vector<QMetaProperty> ownProperties(const SignInPanelModel& model) {
  const QMetaObject* meta = model.metaObject();
  std::vector<QMetaProperty> properties;
  // Starting at propertyOffset() skips the properties inherited from QObject. Only the model's own
  // properties, from that index up, are collected.
  for (int index = meta->propertyOffset(); index < meta->propertyCount(); ++index)
    properties.push_back(meta->property(index));
  return properties;
}

// The names of the boolean properties that are true, in declaration order.
QStringList shownGroups(const SignInPanelModel& model) {
  QStringList shown;
  for (const QMetaProperty& property : ownProperties(model)) {
    // Only bool properties are counted; string properties such as headline are skipped. The result
    // follows meta-object declaration order, which is why every expected list below is written in
    // that order.
    if (property.metaType() == QMetaType::fromType<bool>() && property.read(&model).toBool())
      shown.append(QString::fromLatin1(property.name()));
  }
  return shown;
}

const QString kWelcome = u"Bem-vindo de volta."_s;
const QString kDeviceOrPin = u"Use sua digital, seu rosto ou seu PIN para continuar."_s;
const QString kSignInHeadline = u"Sua vida digital,\nem boas mãos."_s;
const QString kSignInSubText =
    u"Entre uma vez e mantenha seu acesso salvo. Você escolhe se quer proteger o cofre com PIN ou biometria."_s;

}  // namespace

class SignInPanelModelTest : public QObject {
  Q_OBJECT

 private slots:
  // The session's states as the controller reports them: the headline, the line under it and
  // every group, button and field shown.
  void states_data() {
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<QString>("headline");
    QTest::addColumn<QString>("subText");
    QTest::addColumn<QStringList>("shown");

    // With no flags, the form, the forgot-password link and the authenticator code field are
    // shown.
    QTest::newRow("first start") << QStringList{} << kSignInHeadline << kSignInSubText
                                 << QStringList{u"forgotPasswordShown"_s, u"signInFormShown"_s,
                                                u"codeFieldShown"_s};
    // Choosing e-mail code hides the code field until a code has been requested. Once one has, the
    // field comes back together with the resend button.
    QTest::newRow("e-mail code chosen")
        << QStringList{u"emailCodeMode"_s} << kSignInHeadline << kSignInSubText
        << QStringList{u"forgotPasswordShown"_s, u"signInFormShown"_s};
    QTest::newRow("e-mail code requested")
        << QStringList{u"emailCodeMode"_s, u"emailCodeRequested"_s} << kSignInHeadline << kSignInSubText
        << QStringList{u"forgotPasswordShown"_s, u"signInFormShown"_s, u"codeFieldShown"_s,
                       u"resendCodeShown"_s};
    QTest::newRow("saved offer")
        << QStringList{u"savedAccess"_s, u"savedOffer"_s} << u"Bom ter você de volta."_s
        << u"Seu acesso está salvo. Use o desbloqueio do aparelho ou seu PIN do Keldora."_s
        << QStringList{u"forgotPasswordShown"_s, u"savedOfferShown"_s, u"signOutShown"_s};
    QTest::newRow("saved access, password chosen")
        << QStringList{u"savedAccess"_s} << kSignInHeadline << kSignInSubText
        << QStringList{u"forgotPasswordShown"_s, u"signInFormShown"_s, u"codeFieldShown"_s,
                       u"signOutShown"_s};
    // signedIn without hasKeyring offers to create a vault instead of the pairing and recovery
    // actions.
    QTest::newRow("signed in without key ring")
        << QStringList{u"signedIn"_s} << u"Um cofre só seu."_s << kDeviceOrPin
        << QStringList{u"vaultActionsShown"_s, u"createVaultShown"_s, u"signOutShown"_s};
    QTest::newRow("needs release") << QStringList{u"signedIn"_s, u"hasKeyring"_s, u"needsRelease"_s}
                                   << u"Libere seu cofre neste aparelho."_s
                                   << u"Confirme este aparelho uma vez. Depois, seu acesso fica salvo."_s
                                   << QStringList{u"vaultActionsShown"_s, u"pairingButtonShown"_s,
                                                  u"recoverVaultShown"_s, u"signOutShown"_s};
    // The pairing row differs from "needs release" only by adding pairingShown. Headline, sub-text
    // and the other groups stay the same.
    QTest::newRow("pairing pending") << QStringList{u"signedIn"_s, u"hasKeyring"_s, u"needsRelease"_s,
                                                    kPairingPending}
                                     << u"Libere seu cofre neste aparelho."_s
                                     << u"Confirme este aparelho uma vez. Depois, seu acesso fica salvo."_s
                                     << QStringList{u"vaultActionsShown"_s, u"pairingButtonShown"_s,
                                                    u"pairingShown"_s, u"recoverVaultShown"_s,
                                                    u"signOutShown"_s};
    QTest::newRow("login approval requested")
        << QStringList{u"approvalRequested"_s} << kSignInHeadline << kSignInSubText
        << QStringList{u"forgotPasswordShown"_s, u"signInFormShown"_s, u"codeFieldShown"_s,
                       u"abandonApprovalShown"_s};
    QTest::newRow("reconnecting") << QStringList{u"signedIn"_s, u"hasKeyring"_s, u"savedAccess"_s,
                                                 u"needsRelease"_s, u"reconnecting"_s}
                                  << u"Reconecte este aparelho."_s
                                  << u"Confirme este aparelho para continuar com suas senhas."_s
                                  << QStringList{u"vaultActionsShown"_s, u"pairingButtonShown"_s,
                                                 u"recoverVaultShown"_s, u"signOutShown"_s};
    // Compared with the row that follows, saved access adds deviceUnlockShown and
    // signedInOfflineShown.
    QTest::newRow("locked online with saved access")
        << QStringList{u"signedIn"_s, u"hasKeyring"_s, u"savedAccess"_s, u"vaultReady"_s} << kWelcome
        << kDeviceOrPin
        << QStringList{u"vaultActionsShown"_s,  u"deviceUnlockShown"_s, u"signedInOfflineShown"_s,
                       u"pairingButtonShown"_s, u"recoverVaultShown"_s, u"signOutShown"_s};
    QTest::newRow("locked online without saved access")
        << QStringList{u"signedIn"_s, u"hasKeyring"_s, u"vaultReady"_s} << kWelcome << kDeviceOrPin
        << QStringList{u"vaultActionsShown"_s, u"pairingButtonShown"_s, u"recoverVaultShown"_s,
                       u"signOutShown"_s};
    // Offline drops signedInOfflineShown and the pairing button but keeps device unlock, and
    // changes the sub-text.
    QTest::newRow("locked offline") << QStringList{u"signedIn"_s, u"hasKeyring"_s, u"savedAccess"_s,
                                                   u"offline"_s}
                                    << kWelcome << u"Seu cofre protegido está disponível mesmo sem conexão."_s
                                    << QStringList{u"vaultActionsShown"_s, u"deviceUnlockShown"_s,
                                                   u"recoverVaultShown"_s, u"signOutShown"_s};
  }

  void states() {
    QFETCH(QStringList, flags);
    QFETCH(QString, headline);
    QFETCH(QString, subText);
    QFETCH(QStringList, shown);
    SignInPanelModel model;
    // Each row starts from a fresh model and applies a single update.
    model.update(inputsWith(flags));
    QCOMPARE(model.headline(), headline);
    QCOMPARE(model.subText(), subText);
    QCOMPARE(shownGroups(model), shown);
  }

  // The labels of the buttons that ask another device, and the pending pairing's text.
  void requestTexts_data() {
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<QString>("approvalButtonText");
    QTest::addColumn<QString>("pairingButtonText");
    QTest::addColumn<QString>("pairingText");
    // A pending request switches only its own button from "ask" to "check". The approval request
    // changes the approval button, and the pending pairing changes the pairing button and fills
    // the pairing text with the code.
    const QString ask = u"Autorizar por outro aparelho"_s;
    const QString check = u"Verificar autorização"_s;
    QTest::newRow("nothing pending") << QStringList{u"signedIn"_s, u"hasKeyring"_s} << ask << ask
                                     << QString();
    QTest::newRow("login approval requested")
        << QStringList{u"approvalRequested"_s} << check << ask << QString();
    QTest::newRow("pairing pending")
        << QStringList{u"signedIn"_s, u"hasKeyring"_s, kPairingPending} << ask << check
        << u"No outro aparelho, abra Minha conta → Dispositivos e aprove o código 3F0A-91C2-7B44. Este cofre "
           u"abrirá automaticamente."_s;
  }

  void requestTexts() {
    QFETCH(QStringList, flags);
    QFETCH(QString, approvalButtonText);
    QFETCH(QString, pairingButtonText);
    QFETCH(QString, pairingText);
    SignInPanelModel model;
    model.update(inputsWith(flags));
    QCOMPARE(model.approvalButtonText(), approvalButtonText);
    QCOMPARE(model.pairingButtonText(), pairingButtonText);
    QCOMPARE(model.pairingText(), pairingText);
    // The model passes on the input code only while a pairing is pending.
    QCOMPARE(model.pairingCode(), flags.contains(kPairingPending) ? kPairingCode : QString());
  }

  // The texts of the code field, the sign-in button and the recovery button.
  void stateTexts_data() {
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<QString>("codeFieldLabel");
    QTest::addColumn<QString>("loginButtonText");
    QTest::addColumn<QString>("recoverVaultText");
    const QString authenticator = u"Código do autenticador, se ativado"_s;
    const QString byEmail = u"Código recebido por e-mail"_s;
    const QString signIn = u"Entrar na conta →"_s;
    const QString online = u"Não consigo acessar outro dispositivo"_s;
    QTest::newRow("authenticator") << QStringList{} << authenticator << signIn << online;
    // Before a code has been requested, the sign-in button's text changes to the send-code text.
    // After the request, it goes back to the sign-in text.
    QTest::newRow("e-mail code chosen")
        << QStringList{u"emailCodeMode"_s} << byEmail << u"Enviar código por e-mail"_s << online;
    QTest::newRow("e-mail code requested")
        << QStringList{u"emailCodeMode"_s, u"emailCodeRequested"_s} << byEmail << signIn << online;
    // Only the offline state changes the recovery button's text.
    QTest::newRow("offline") << QStringList{u"signedIn"_s, u"hasKeyring"_s, u"offline"_s} << authenticator
                             << signIn << u"Usar senha ou chave de recuperação"_s;
  }

  void stateTexts() {
    QFETCH(QStringList, flags);
    QFETCH(QString, codeFieldLabel);
    QFETCH(QString, loginButtonText);
    QFETCH(QString, recoverVaultText);
    SignInPanelModel model;
    model.update(inputsWith(flags));
    QCOMPARE(model.codeFieldLabel(), codeFieldLabel);
    QCOMPARE(model.loginButtonText(), loginButtonText);
    QCOMPARE(model.recoverVaultText(), recoverVaultText);
  }

  // An update raises, once each, the signals of exactly the properties whose value changed.
  void updateSignalsOnlyWhatChanged_data() {
    QTest::addColumn<QStringList>("from");
    QTest::addColumn<QStringList>("to");
    QTest::addColumn<QStringList>("changed");
    // The locked, online, saved-access state that the offline row starts from.
    const QStringList locked{u"signedIn"_s, u"hasKeyring"_s, u"savedAccess"_s, u"vaultReady"_s};
    QTest::newRow("same state") << locked << locked << QStringList{};
    // Adding vaultReady while not signed in changes no derived value, so no signal is expected.
    QTest::newRow("a flag no property follows")
        << QStringList{u"emailCodeMode"_s} << QStringList{u"emailCodeMode"_s, u"vaultReady"_s}
        << QStringList{};
    QTest::newRow("e-mail code chosen")
        << QStringList{} << QStringList{u"emailCodeMode"_s}
        << QStringList{u"codeFieldShown"_s, u"codeFieldLabel"_s, u"loginButtonText"_s};
    // The headline is the same welcome text in both states, so it must not signal. The sub-text,
    // the recovery text and two shown flags do change.
    QTest::newRow("going offline keeps the headline")
        << locked << (QStringList(locked) << u"offline"_s)
        << QStringList{u"subText"_s, u"signedInOfflineShown"_s, u"pairingButtonShown"_s,
                       u"recoverVaultText"_s};
    QTest::newRow("signed in") << QStringList{} << QStringList{u"signedIn"_s}
                               << QStringList{
                                      u"headline"_s,         u"subText"_s,        u"forgotPasswordShown"_s,
                                      u"signInFormShown"_s,  u"codeFieldShown"_s, u"vaultActionsShown"_s,
                                      u"createVaultShown"_s, u"signOutShown"_s};
  }

  void updateSignalsOnlyWhatChanged() {
    QFETCH(QStringList, from);
    QFETCH(QStringList, to);
    QFETCH(QStringList, changed);
    SignInPanelModel model;
    model.update(inputsWith(from));
    // Each QSignalSpy is held through a unique_ptr, because a spy cannot be copied or moved into
    // the vector itself.
    std::vector<std::pair<QString, std::unique_ptr<QSignalSpy>>> spies;
    for (const QMetaProperty& property : ownProperties(model)) {
      // A property without a notify signal could change unseen, so each one must have one. Its
      // name is printed on failure.
      QVERIFY2(property.hasNotifySignal(), property.name());
      spies.emplace_back(QString::fromLatin1(property.name()),
                         std::make_unique<QSignalSpy>(&model, property.notifySignal()));
    }
    // The spies are attached after the first update, so only the from-to transition is counted.
    model.update(inputsWith(to));
    QStringList signalled;
    for (const auto& [name, spy] : spies) {
      if (spy->count() > 0) signalled.append(name);
      // An update must not signal the same property twice.
      QVERIFY2(spy->count() <= 1, qPrintable(name));
    }
    // Both lists are sorted, because the spies follow declaration order while the rows list their
    // names freely.
    signalled.sort();
    changed.sort();
    QCOMPARE(signalled, changed);
  }
};

QTEST_GUILESS_MAIN(SignInPanelModelTest)
#include "tst_sign_in_panel_model.moc"
