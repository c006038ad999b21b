/*
 * Holds what the update window draws: the stage, the versions, the notes, the progress and a
 * problem message. Every setter emits changed(). Button labels and the actions behind them come
 * from controlsOf for the current stage, so a press always matches the text shown. A press on a
 * button the stage lacks emits nothing. The close action also comes from the stage, defaulting to
 * Dismiss.
 */
#include "updater/update_window_model.h"

#include <optional>

#include "updater/byte_count_text.h"

namespace kd {
namespace {

using Stage = UpdateWindowModel::Stage;
using Action = UpdateWindowModel::Action;

// One button's label and the action its press requests.
struct Button {
  QString text;
  Action action = Action::Dismiss;
};

// The buttons of each stage and what closing the window means there.
struct StageControls {
  // An empty button is not drawn, and pressing it requests nothing.
  std::optional<Button> primary;
  std::optional<Button> secondary;
  // The action that closing the window or pressing Escape requests in this stage.
  Action close = Action::Dismiss;
};

StageControls controlsOf(Stage stage) {
  const Button close{QStringLiteral("Fechar"), Action::Dismiss};
  const Button retry{QStringLiteral("Tentar novamente"), Action::Retry};
  switch (stage) {
    case Stage::Checking:
      // While checking, only a Cancel button is shown. It and the close action both dismiss.
      return {std::nullopt, Button{QStringLiteral("Cancelar"), Action::Dismiss}};
    case Stage::Offer:
      return {Button{QStringLiteral("Instalar"), Action::Install},
              Button{QStringLiteral("Agora não"), Action::Dismiss}};
    case Stage::Downloading:
      // During a download, both Cancel and closing the window cancel the transfer.
      return {std::nullopt, Button{QStringLiteral("Cancelar"), Action::Cancel}, Action::Cancel};
    case Stage::Verifying:
    case Stage::WaitingToClose:
    case Stage::Installing:
      // Stages with no buttons only hide the window on close, so the work goes on.
      return {std::nullopt, std::nullopt, Action::Hide};
    case Stage::CheckFailed:
    case Stage::Failed:
    case Stage::AppBusy:
      // Failure stages offer a retry as the primary button and a plain close as the secondary one.
      return {retry, close};
    case Stage::UpToDate:
    case Stage::Installed:
    case Stage::Refused:
      break;
  }
  // UpToDate, Installed and Refused fall through to a single primary "Fechar" that dismisses.
  return {close, std::nullopt};
}

}  // namespace

double UpdateWindowModel::progress() const {
  // A total of zero or below, for example an unknown size, shows no progress instead of dividing
  // by it. For example, 256 of 1024 bytes gives 0.25.
  if (m_total <= 0) return 0.0;
  return static_cast<double>(m_received) / static_cast<double>(m_total);
}

QString UpdateWindowModel::progressText() const {
  return QStringLiteral("%1 de %2").arg(byteCountText(m_received), byteCountText(m_total));
}

QString UpdateWindowModel::primaryText() const {
  const std::optional<Button> button = controlsOf(m_stage).primary;
  return button ? button->text : QString();
}

QString UpdateWindowModel::secondaryText() const {
  const std::optional<Button> button = controlsOf(m_stage).secondary;
  return button ? button->text : QString();
}

void UpdateWindowModel::showChecking(const QString& currentVersion) {
  m_currentVersion = currentVersion;
  showStage(Stage::Checking);
}

void UpdateWindowModel::showUpToDate(const QString& currentVersion) {
  m_currentVersion = currentVersion;
  showStage(Stage::UpToDate);
}

void UpdateWindowModel::showOffer(const QString& currentVersion, const QString& newVersion,
                                  const QString& notes) {
  m_currentVersion = currentVersion;
  m_newVersion = newVersion;
  m_notes = notes;
  showStage(Stage::Offer);
}

void UpdateWindowModel::showDownloading(qint64 total) {
  // The count is reset so that a new download does not start from the bytes of an earlier one.
  m_received = 0;
  m_total = total;
  showStage(Stage::Downloading);
}

void UpdateWindowModel::setReceived(qint64 received) {
  m_received = received;
  emit changed();
}

void UpdateWindowModel::showStage(Stage stage) {
  m_stage = stage;
  // The message is cleared so that a problem from an earlier stage does not stay on screen.
  // showProblem sets it instead.
  m_message.clear();
  emit changed();
}

void UpdateWindowModel::showProblem(Stage stage, const QString& message) {
  m_stage = stage;
  m_message = message;
  emit changed();
}

void UpdateWindowModel::pressPrimary() {
  const std::optional<Button> button = controlsOf(m_stage).primary;
  if (button) emit requested(button->action);
}

void UpdateWindowModel::pressSecondary() {
  const std::optional<Button> button = controlsOf(m_stage).secondary;
  if (button) emit requested(button->action);
}

void UpdateWindowModel::close() {
  emit requested(controlsOf(m_stage).close);
}

}  // namespace kd
