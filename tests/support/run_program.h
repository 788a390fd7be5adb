#pragma once
// Runs one of our programs from a test the way a user's shell would, without a shell: its
// words, exactly the environment given, its standard output and error kept for the test.

#include <string>
#include <vector>

namespace lumisett::test {

struct ProgramOutcome {
    int status = -1; // the exit status; -1 when the program did not end normally
    std::string out;
    std::string err;
};

struct ProgramRun {
    std::vector<std::string> words;       // words[0] is the program's path
    std::vector<std::string> environment; // "NAME=value", exactly these
    std::string workingFolder;            // empty: the test's own
    std::string captureFolder;            // where the output is kept while it runs (ends with "/")
};

// Runs the program and waits for it to end.
ProgramOutcome RunProgram(const ProgramRun& run);

// "NAME=value" for each of `names` that is set in the test's own environment.
std::vector<std::string> InheritedVariables(const std::vector<std::string>& names);

} // namespace lumisett::test
