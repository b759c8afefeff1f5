/*
 * Prints one line per step, in milliseconds with three decimals, so 1.5 seconds on the clock reads
 * 1500.000.
 */
#include "unStartupMarks.h"

#include <QtGlobal>

#include <chrono>
#include <cstdio>

void MarkStartupStep(const char *step)
{
    if (!qEnvironmentVariableIsSet("TAMBERLY_STARTUP_MARKS"))
        return;
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    std::fprintf(stderr, "startup-mark %.3f %s\n",
                 std::chrono::duration<double, std::milli>(now).count(), step);
}
