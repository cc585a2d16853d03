// Language modules: the translated texts of the program's forms for one language. A
// language module is a Qt translation file; making one the program's language module
// re-translates every open form.
#pragma once

#include "ResourceModules.h"

#include <QString>

namespace winapi {

// Loads the translation file at PATH as a data file; answers its handle, or 0 when
// the file is missing or not a translation file.
HMODULE LoadLanguageModule(const QString &path);
// Makes MODULE (0: none) the program's language module and frees the previous one.
void SetLanguageModule(HMODULE module);
// Re-translates every open form from the program's language module now.
void RetranslateForms();
// The program's language module, 0 for none.
HMODULE CurrentLanguageModule();
// Frees a loaded module that is not the program's language module.
void FreeLanguageModule(HMODULE module);

} // namespace winapi
