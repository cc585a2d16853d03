// The start-up order of the platform utilities: each module's initialisation, run once.
#pragma once

// Runs the initialisations of the platform utilities in their fixed order.
// Safe to call more than once; later calls do nothing.
void RunCommonStartup();
