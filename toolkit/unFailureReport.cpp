#include "unFailureReport.h"

#include "unDialogs.h"
#include "unFailure.h"

namespace toolkit {

void DefaultFailureReport(const std::exception_ptr &failure) noexcept
{
    try {
        ShowError(FailureMessage(failure));
    } catch (...) {
        // Nothing sensible is left to do if even the report fails.
    }
}

} // namespace toolkit
