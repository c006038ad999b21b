/*
 * Builds each failure's text and keeps its UTF-8 copy for what().
 */
#include "core/failures.h"

#include <utility>

namespace kd {

// m_text is declared before m_utf8, so it is set first.
Failure::Failure(QString text) : m_text(std::move(text)), m_utf8(m_text.toUtf8()) {}

PlatformFailure::PlatformFailure(QString code, QString details)
    : Failure(QStringLiteral("PlatformException(%1, %2)").arg(code, details)),
      m_code(std::move(code)),
      m_details(std::move(details)) {}

}  // namespace kd
