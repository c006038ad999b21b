/*
 * Turns a raised value into a sentence for the person. actionFailureText picks fixed sentences for
 * failures of user actions and passes the rest to friendlyFailure. That maps time-outs, connection
 * and type failures and foreign exceptions to fixed sentences, and sends other failure texts
 * through a filter that falls back to the default sentence.
 */
#include "core/failure_text.h"

#include <QRegularExpression>
#include <utility>

#include "core/failures.h"

namespace kd {
namespace {

const QString kDefaultSentence =
    QStringLiteral("Não foi possível concluir esta ação. Tente novamente. Se continuar, fale com o suporte.");

// Removes the first "Exception: " (11 characters) wherever it stands and trims the rest. Empty
// text, text over 300 characters, or text holding a link, stack-trace or similar technical marker
// gives the default sentence instead.
QString passThroughOrDefault(const QString& textForm) {
  static const QRegularExpression technical(
      QStringLiteral("(https?://|StackTrace|NullPointer|SQLSTATE|<html|PlatformException)"),
      QRegularExpression::CaseInsensitiveOption);
  QString text = textForm;
  const qsizetype prefixAt = text.indexOf(QStringLiteral("Exception: "));
  if (prefixAt >= 0) text.remove(prefixAt, 11);
  text = text.trimmed();
  if (text.isEmpty() || text.size() > 300 || technical.match(text).hasMatch()) return kDefaultSentence;
  return text;
}

}  // namespace

QString friendlyFailure(std::exception_ptr failure) {
  try {
    std::rethrow_exception(std::move(failure));
  } catch (const TimeoutFailure&) {
    return QStringLiteral("A conexão demorou mais que o esperado. Tente novamente em instantes.");
  } catch (const ConnectionFailure&) {
    return QStringLiteral(
        "Não conseguimos conectar agora. Confira sua internet ou use a cópia offline do cofre.");
  } catch (const TypeFailure&) {
    return kDefaultSentence;
  } catch (const Failure& other) {
    // Reached for format, state, crypto, platform and general failures; a PlatformFailure's
    // "PlatformException(...)" text always matches the filter.
    return passThroughOrDefault(other.text());
  } catch (...) {
    // std:: exceptions (range, allocation, logic errors) are programming errors here.
    return kDefaultSentence;
  }
}

QString actionFailureText(std::exception_ptr failure) {
  try {
    std::rethrow_exception(std::move(failure));
  } catch (const CryptoFailure&) {
    return QStringLiteral("Não foi possível abrir o cofre. Confira a chave de acesso.");
  } catch (const FormatFailure& format) {
    return format.text();
  } catch (const PlatformFailure&) {
    return QStringLiteral(
        "O sistema não autorizou o acesso protegido. Confirme o bloqueio do dispositivo e tente novamente.");
  } catch (const StateFailure&) {
    return QStringLiteral(
        "Sua sessão precisa ser renovada. Use a senha de entrada e o autenticador para continuar.");
  } catch (...) {
    return friendlyFailure(std::current_exception());
  }
}

}  // namespace kd
