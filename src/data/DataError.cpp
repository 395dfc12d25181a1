#include "data/DataError.h"

namespace Digest {

EDataError::EDataError(const QString& message, int number, int severity, int state, int line)
    : std::runtime_error(message.toStdString())
    , m_message(message)
    , m_number(number)
    , m_severity(severity)
    , m_state(state)
    , m_line(line) {}

} // namespace Digest
