/*
 * Routes user-facing messages to the installed presenter, or to standard error when none is
 * installed, and holds the headless flag that decides how an unusable parameter file is reported.
 * Both settings are atomics, so either thread may read or change them at any time.
 */
#include "platform/message.h"

#include "platform/file_io.h"
#include "platform/standard_messages.h"

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace lumisett::platform {
namespace {
// Null means no presenter is installed and messages go to standard error.
std::atomic<MessagePresenter> g_presenter{nullptr};
std::atomic<bool> g_headlessReporting{false};
}

void WriteMessageToStderr(std::string_view caption, std::string_view text) {
    std::fprintf(stderr, "%.*s\n%.*s\n", static_cast<int>(caption.size()), caption.data(),
                 static_cast<int>(text.size()), text.data());
    std::fflush(stderr);
}

void ShowMessage(std::string_view caption, std::string_view text) {
    // Loaded once, so the pointer checked against null is the same one that is called, even if
    // another thread swaps it meanwhile.
    MessagePresenter presenter = g_presenter.load();
    if (presenter != nullptr) {
        presenter(caption, text);
    } else {
        WriteMessageToStderr(caption, text);
    }
}

MessagePresenter SetMessagePresenter(MessagePresenter presenter) {
    return g_presenter.exchange(presenter);
}

void SetHeadlessReporting(bool on) {
    g_headlessReporting.store(on);
}

bool HeadlessReporting() {
    return g_headlessReporting.load();
}

void WriteLineToStderr(std::string_view text) {
    std::fprintf(stderr, "%s: %.*s\n", program_invocation_short_name, static_cast<int>(text.size()),
                 text.data());
    std::fflush(stderr);
}

void ReportUnusableParameterFile(const std::string& path, int readError) {
    if (!HeadlessReporting()) {
        ShowMessage(kParameterErrorCaption, kParameterErrorText);
        return;
    }
    if (readError == ENOENT) {
        return; // a first start: the defaults are what the user expects
    }
    // Both 0 (read but invalid) and kFileTooLarge print "not a valid parameter file"; an errno
    // such as EACCES prints the system's text for it instead.
    const bool unreadable = readError != 0 && readError != kFileTooLarge;
    WriteLineToStderr(path + ": " + (unreadable ? ReadErrorText(readError) : "not a valid parameter file") +
                      "; defaults are used");
}

} // namespace lumisett::platform
