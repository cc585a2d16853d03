// Authenticode signatures: whether a file carries a valid signature and who signed it.
#pragma once

#include <QString>

// True when FILENAME (enclosing quotes allowed) carries a valid Authenticode
// signature whose signer is the maker.
bool IsSignedByMaker(const QString &fileName);
