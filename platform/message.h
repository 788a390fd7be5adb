#pragma once
// The message layer shared by the host and the plug-ins.
//
// Cores report user-facing messages (a caption and a text, worded exactly as the system shows
// them) through ShowMessage. A presenter decides how they appear: the windowed edge installs
// one that shows a modal message box when a display is there; without a presenter, and
// whenever no box can be shown, the caption and text go to standard error. Nothing here ever
// blocks a thread other than the window thread.

#include <string>
#include <string_view>

namespace lumisett::platform {

using MessagePresenter = void (*)(std::string_view caption, std::string_view text);

// Either thread.
void ShowMessage(std::string_view caption, std::string_view text);

// Installs `presenter` (null restores the standard-error default) and returns the previous one.
MessagePresenter SetMessagePresenter(MessagePresenter presenter);

// The default presentation: caption and text on standard error.
void WriteMessageToStderr(std::string_view caption, std::string_view text);

// How the process reports problems of the files it starts from. The windowed program (the
// default) shows the message boxes for every parameter file it cannot use. A headless run has
// nobody to click a box away and often no parameter files at all: there a missing file is a
// first start and says nothing, and a damaged one is one line on standard error. Each plug-in
// library keeps its own setting; the windowed edge sets it from what the process has.
void SetHeadlessReporting(bool on);
bool HeadlessReporting();

// One line on standard error: "<program>: <text>".
void WriteLineToStderr(std::string_view text);

// Reports a parameter file that could not be used, before its defaults are taken: `readError`
// is the reason it could not be read (as ReadWholeFile gives it), or 0 when it was read but is
// not a valid record.
void ReportUnusableParameterFile(const std::string& path, int readError);

} // namespace lumisett::platform
