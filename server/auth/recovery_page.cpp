// The page a recovery link opens: plain HTML without script, so that a person can set a new
// sign-in password in any browser. The form posts to the same path; the password is set exactly
// as "/auth/recovery/complete" sets it.
#include <QUrlQuery>

#include "server/auth/recovery_links.h"
#include "server/http/api_router.h"
#include "server/http/form_body.h"
#include "server/http/http_error.h"
#include "server/http/json_fields.h"
#include "server/service/routes.h"

namespace kd::server {
namespace {

// The whole page around `content` (HTML).
QByteArray page(const QString& content) {
  return QStringLiteral(R"(<!DOCTYPE html>
<html lang="pt-BR">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Nova senha de entrada</title>
<style>
body { font-family: system-ui, sans-serif; line-height: 1.5; margin: 0; padding: 2rem 1rem; }
main { max-width: 26rem; margin: 0 auto; }
label, input, button { display: block; box-sizing: border-box; width: 100%; }
input { margin: 0.25rem 0 1rem; padding: 0.5rem; font: inherit; }
button { padding: 0.6rem; font: inherit; }
.problema { color: #a40000; font-weight: bold; }
</style>
</head>
<body>
<main>
<h1>Nova senha de entrada</h1>
%1
</main>
</body>
</html>
)")
      .arg(content)
      .toUtf8();
}

// A page with one sentence: the outcome, a refusal or a failure.
QByteArray messagePage(const QString& message) {
  return page(QStringLiteral("<p>%1</p>").arg(message.toHtmlEscaped()));
}

// The form, with the link's token in a hidden field and, after a refused try, what was wrong.
QByteArray formPage(const QString& token, const QString& problem = {}) {
  const QString problemLine =
      problem.isEmpty() ? QString()
                        : QStringLiteral("<p class=\"problema\">%1</p>\n").arg(problem.toHtmlEscaped());
  return page(problemLine + QStringLiteral(R"(<form method="post" action="%1" accept-charset="utf-8">
<input type="hidden" name="token" value="%2">
<label for="password">Nova senha de entrada</label>
<input id="password" name="password" type="password" autocomplete="new-password" minlength="8" maxlength="1024" required>
<label for="confirmation">Confirme a nova senha</label>
<input id="confirmation" name="confirmation" type="password" autocomplete="new-password" minlength="8" maxlength="1024" required>
<button type="submit">Salvar nova senha</button>
</form>
<p>O conteúdo do cofre não muda: ele continua protegido pela senha do cofre.</p>)")
                                .arg(kRecoveryPagePath, token.toHtmlEscaped()));
}

// The link's token from the query; the form only while the link is live (it is not used up).
ApiRouter::Reply showForm(Request& request) {
  const QString token = QUrlQuery(request.url()).queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
  requireLiveRecoveryLink(request.db(), token, request.now());
  return {status::kOk, formPage(token)};
}

// The form's post: both passwords alike, then the new password is set as the API sets it.
ApiRouter::Reply savePassword(Request& request) {
  const Json form = parseFormBody(request.rawBody());
  refuseUnknownKeys(form, {"token", "password", "confirmation"});
  const QString token = textField(form, "token", 200);
  const QString password = textField(form, "password", 1024);
  if (password != textField(form, "confirmation", 1024)) {
    requireLiveRecoveryLink(request.db(), token, request.now());
    return {status::kBadRequest, formPage(token, QStringLiteral("As senhas não coincidem."))};
  }
  setPasswordThroughRecoveryLink(request, token, password);
  return {status::kOk, messagePage(QStringLiteral(
                           "Senha de entrada alterada. Volte ao aplicativo e entre com a nova senha."))};
}

}  // namespace

void addRecoveryPage(ApiRouter& router) {
  using Method = ApiRouter::Method;
  router.addPage(Method::Get, kRecoveryPagePath, showForm, messagePage);
  router.addPage(Method::Post, kRecoveryPagePath, savePassword, messagePage);
}

}  // namespace kd::server
