// The class library's system utilities as its users include them: the exception
// hierarchy, which lives with the operating-system stand-ins because they raise it too.
#pragma once

#include "Exceptions.h"
