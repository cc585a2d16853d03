#include "vexaCommonRes.h"

HMODULE CommonResHandle = 0;
