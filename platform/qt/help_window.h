#pragma once
// Our help viewer: a window that shows one of the suite's HTML help files from its start.

#include <string>

class QWidget;

namespace lumisett::platform {

// Opens (or raises) the help window for `helpFile`, a full path. A missing file is reported
// through the message layer. Window thread only.
void OpenHelpFile(QWidget* parent, const std::string& helpFile);

// A help window of its own for `helpFile`, top-level, deleted when closed (quorvex
// --show-help: the application ends with it). Null when the file cannot be read, with the
// reason in words in `error`. Window thread only.
QWidget* OpenStandaloneHelpWindow(const std::string& helpFile, std::string& error);

} // namespace lumisett::platform
