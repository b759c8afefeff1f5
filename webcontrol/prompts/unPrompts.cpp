/*
 * Defines the destructor of the abstract prompts class out of line.
 */
#include "unPrompts.h"

TPrompts::~TPrompts() = default;
