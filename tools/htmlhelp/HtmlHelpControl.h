// The HTML Help control stand-in (HHCTRL.OCX): the one entry point the program takes
// from the library by name, and the commands it understands.
#pragma once

#include <cstdint>

namespace htmlhelp {

// Commands of HtmlHelpW.
enum Command : unsigned {
    DisplayTopic = 0x00,    // file text "<help file> ::/<topic>"; the file's first topic without one
    DisplayToc = 0x01,      // the contents
    DisplayIndex = 0x02,    // the index; data: the keyword (UTF-16, NUL-terminated) or 0
    HelpContext = 0x0F,     // data: the help context number
    CloseAll = 0x12,        // closes every help window; the other arguments are not read
};

} // namespace htmlhelp

extern "C" {

// Carries out COMMAND on the help file named by FILE (UTF-16, NUL-terminated) and
// answers the help window that shows the result, or null when nothing is shown. The
// owner window is not read: help windows are top-level windows of their own. Runs on
// the user-interface thread of a running QApplication.
__attribute__((visibility("default"))) void *HtmlHelpW(void *owner, const char16_t *file,
                                                       unsigned command, std::uintptr_t data);

using HtmlHelpWFunction = void *(*)(void *owner, const char16_t *file, unsigned command,
                                    std::uintptr_t data);
}
