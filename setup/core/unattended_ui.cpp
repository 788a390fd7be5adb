/*
 * Answers every setup question without a user and prints each message as one line, errors to the
 * error stream. The path dialog takes the folder and boxes given at construction, and the progress
 * run goes straight to the end before listing the steps that succeeded.
 */
#include "setup/core/unattended_ui.h"

#include <utility>

namespace lumisett::setup {
namespace {

// Only blanks and tabs count; an all-blank text yields an empty view.
std::string_view Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

void PrintLine(std::FILE* stream, const std::string& line) {
    std::fprintf(stream, "%s\n", line.c_str());
    // Flushing keeps the lines in the order they were printed, even when output and error go to
    // one terminal.
    std::fflush(stream);
}

} // namespace

// Trace: caption " Error:" with text "  An Error ...\nClose ..." gives "Error: An Error ... Close
// ...". The condition `start <= text.size()` makes the loop handle the last segment; empty text
// leaves just the trimmed caption.
std::string OneLineMessage(std::string_view caption, std::string_view text) {
    std::string line(Trimmed(caption));
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view part = Trimmed(text.substr(start, end - start));
        if (!part.empty()) {
            // The blank is added only after something, so an empty caption leaves no leading
            // blank.
            line += (line.empty() ? "" : " ") + std::string(part);
        }
        start = end + 1;
    }
    return line;
}

UnattendedUi::UnattendedUi(PathChoice choice, std::FILE* out, std::FILE* err)
    : choice_(std::move(choice)), out_(out), err_(err) {}

void UnattendedUi::ShowMessage(std::string_view caption, std::string_view text, MessageIcon icon) {
    PrintLine(icon == MessageIcon::Error ? err_ : out_, OneLineMessage(caption, text));
}

bool UnattendedUi::AskYesNo(std::string_view, std::string_view) {
    return true;
}

bool UnattendedUi::AskToContinue(std::string_view, bool) {
    return true;
}

bool UnattendedUi::AcceptLicence(const std::vector<std::string>&) {
    return true;
}

// The dialog would stay open after a refused path; unattended, nobody can type another one.
bool UnattendedUi::ChoosePath(PathChoice choice, const std::function<bool(const PathChoice&)>& accept) {
    // An empty command-line folder keeps the dialog's proposed folder, but both boxes are always
    // overwritten.
    if (!choice_.folder.empty()) {
        choice.folder = choice_.folder;
    }
    choice.startMenu = choice_.startMenu;
    choice.desktop = choice_.desktop;
    // The result of accept is returned as is: a refused path ends the run instead of asking again.
    return accept(choice);
}

bool UnattendedUi::RunProgress(StepSequence& steps) {
    // The success flag is read first; the lines then list only the steps that succeeded, so a
    // failed step and those after it print nothing.
    const bool succeeded = steps.RunToEnd() == StepSequence::State::Succeeded;
    for (int step = 1; step <= static_cast<int>(steps.labels().size()); ++step) {
        if (steps.StepDone(step)) {
            PrintLine(out_, std::string(Trimmed(steps.labels()[static_cast<std::size_t>(step - 1)])) + " done");
        }
    }
    return succeeded;
}

} // namespace lumisett::setup
