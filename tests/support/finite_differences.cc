#include "support/finite_differences.h"
