/*
 * Rethrows a captured exception to read its text; the pointer must hold one, never null.
 */
#include "unFailure.h"

namespace toolkit {

QString FailureMessage(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown failure");
    }
}

} // namespace toolkit
