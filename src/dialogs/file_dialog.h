// The open-file dialog as the commands ask for it: an initial directory, an extension
// text and a suggested name, shown through the operator's user interface.
#pragma once

#include <string>
#include <vector>

#include "support/operator.h"

namespace tessel {

// What the dialog shows for an extension text: ext is the text after its first '.'
// (the whole text when nothing follows a dot), the title "Open File", the filter
// description "File Type (*." + ext + ")", a pattern offering every extension named in
// ext in lower and upper case ("*.prj *.PRJ"; ".CH10;*.C10;" gives
// "*.ch10 *.c10 *.CH10 *.C10"), the first of them as default extension, and the file
// title of the suggested name.
OpenFileRequest MakeOpenFileRequest(const std::string& initial_directory,
                                    const std::string& extension_text,
                                    const std::string& suggested_name);

// Shows the dialog; on true `name` is the chosen full path, on false (cancelled, an
// empty answer, or no user interface installed) it is unchanged. The chosen file need not exist.
bool OpenFileDialog(Operator& op, const std::string& initial_directory,
                    const std::string& extension_text, std::string& name,
                    const std::string& suggested_name);

// OpenFileDialog letting the person pick several files: on true `names` holds their full
// paths in order.
bool OpenFilesDialog(Operator& op, const std::string& initial_directory,
                     const std::string& extension_text, std::vector<std::string>& names,
                     const std::string& suggested_name);

}  // namespace tessel
