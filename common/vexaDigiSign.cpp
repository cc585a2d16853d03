#include "vexaDigiSign.h"

bool IsSignedByMaker(const QString &)
{
    // No trust verification yet: nothing counts as the maker's.
    return false;
}
