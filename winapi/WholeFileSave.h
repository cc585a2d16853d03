// Saving a file whole or not at all. Qt's QSaveFile forgets a failure that only its
// buffer meets (a full disk, a file size limit) and renames the short file into place
// all the same; here every step of the write is checked before the file is replaced.
#pragma once

#include <QString>

class QByteArray;
class QSaveFile;

namespace winapi {

// Writes BYTES into FILE, open for writing and not written to yet, and puts it in place
// of the file it replaces. Answers an empty text when that file now holds BYTES;
// otherwise the file stays as it was, the temporary copy is gone, and the answer is
// the cause, such as "No space left on device".
QString saveWhole(QSaveFile &file, const QByteArray &bytes);

} // namespace winapi
