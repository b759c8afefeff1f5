#pragma once

// Marks a step of start-up on standard error when TAMBERLY_STARTUP_MARKS is set: the
// monotonic clock's milliseconds (the clock a benchmark starts the program by) and the step.
// So where the time goes before the first page is read off a real start, in ours and in a bare
// engine window alike; without the variable it costs one look at the environment.
void MarkStartupStep(const char *step);
