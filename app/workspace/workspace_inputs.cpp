/*
 * Joins the inputs that define a workspace into one key. User "u1" with writes allowed and online
 * gives "u1:true:false".
 */
#include "workspace_inputs.h"

namespace kd {

namespace {
QString flag(bool value) {
  return value ? QStringLiteral("true") : QStringLiteral("false");
}
}  // namespace

QString workspaceIdentity(const WorkspaceInputs& inputs) {
  return inputs.userId + QLatin1Char(':') + flag(inputs.writesAllowed) + QLatin1Char(':') +
         flag(inputs.offline);
}

}  // namespace kd
