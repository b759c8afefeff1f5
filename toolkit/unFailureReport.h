#pragma once

#include <exception>
#include <utility>

namespace toolkit {

// The one place a failure that no handler caught is shown: an error box with the failure's
// message and the application title. The program goes on running afterwards.
void DefaultFailureReport(const std::exception_ptr &failure) noexcept;

// For handlers whose body can fail: an exception must never unwind through Qt's own code,
// so whatever escapes the body ends in the default report.
template <typename Body> void CatchAndReport(Body &&body) noexcept
{
    try {
        std::forward<Body>(body)();
    } catch (...) {
        DefaultFailureReport(std::current_exception());
    }
}

} // namespace toolkit
