/*
 * The one definition of the failure count, zero at start.
 */
#include "check.h"

int qalCheckFailures;
