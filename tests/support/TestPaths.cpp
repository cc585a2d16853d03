/*
 * Turns folder paths fixed at compile time by DISPERSA_ macros into strings; only the corpus path
 * gets no trailing slash.
 */
#include "TestPaths.h"

namespace testpaths {

QString fixturesDir() { return QStringLiteral(DISPERSA_FIXTURES_DIR "/"); }

QString fixture(const QString &relativePath) { return fixturesDir() + relativePath; }

QString corpusDir() { return QStringLiteral(DISPERSA_CORPUS_DIR); }

QString stageDir() { return QStringLiteral(DISPERSA_STAGE_DIR "/"); }

} // namespace testpaths
