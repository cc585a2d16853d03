// The maker's theme resource library: found and loaded once at start-up, its module
// handle kept for the pictures that a theme library may restyle.
#pragma once

#include "ResourceModules.h"

// Module handle of the loaded theme library; 0 when none was loaded (then the
// program's own pictures are used).
extern HMODULE CommonResHandle;
