// Where the tests find their committed fixtures, the shared corpus and the staged program.
#pragma once

#include <QString>

namespace testpaths {

// tests/fixtures/ of the source tree, with a trailing '/'.
QString fixturesDir();
// A file below tests/fixtures/.
QString fixture(const QString &relativePath);
// The folder of real WiX sources; may be missing on a machine without it.
QString corpusDir();
// The staged program folder of the build (build/stage/), with a trailing '/'.
QString stageDir();

} // namespace testpaths
