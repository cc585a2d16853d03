// The soundness check a help file passes before chmlib reads it. chmlib trusts the
// file's header, directory and compression tables: a directory whose index pages
// point in a circle makes it look up forever, and sizes taken unchecked from the file
// make it read past its buffers. This check walks the same structures with every
// bound enforced, so chmlib only ever sees files it can read safely.
#pragma once

#include <QString>

namespace htmlhelp {

// Throws ChmError naming the first fault found in the help file at PATH.
void checkChmStructure(const QString &path);

} // namespace htmlhelp
