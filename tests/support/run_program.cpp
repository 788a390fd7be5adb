/*
 * Runs a program as a child process without a shell: fork, an optional change of folder, standard
 * output and error redirected to two files in the capture folder, then execve with exactly the
 * given words and environment. The parent waits for the child, then reads and deletes both files
 * into the outcome. Any failure in the child before or at exec ends it with status 127.
 * InheritedVariables builds "NAME=value" entries from the test's own environment for passing on.
 */
#include "tests/support/run_program.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace lumisett::test {
namespace {

// Builds the null-terminated array execve expects; the pointers borrow from `words`, which must
// outlive their use.
std::vector<char*> Pointers(const std::vector<std::string>& words) {
    std::vector<char*> pointers;
    for (const std::string& word : words) {
        pointers.push_back(const_cast<char*>(word.c_str()));
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Reads and removes one captured stream.
std::string TakeFile(const std::string& path) {
    // A file that cannot be opened yields an empty string.
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    std::remove(path.c_str());
    return text.str();
}

} // namespace

ProgramOutcome RunProgram(const ProgramRun& run) {
    const std::string outFile = run.captureFolder + "program.out";
    const std::string errFile = run.captureFolder + "program.err";
    // Everything the child needs is made before the fork: it only redirects and executes.
    std::vector<char*> argv = Pointers(run.words);
    std::vector<char*> envp = Pointers(run.environment);
    const pid_t child = ::fork();
    if (child == 0) {
        if (!run.workingFolder.empty() && ::chdir(run.workingFolder.c_str()) != 0) {
            ::_exit(127);
        }
        const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0) {
            ::_exit(127);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    int status = 0;
    // Retries only when a signal interrupts the wait.
    while (child > 0 && ::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ProgramOutcome outcome;
    // A child ended by a signal gives -1, as does a failed fork.
    outcome.status = child > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.out = TakeFile(outFile);
    outcome.err = TakeFile(errFile);
    return outcome;
}

std::vector<std::string> InheritedVariables(const std::vector<std::string>& names) {
    std::vector<std::string> variables;
    for (const std::string& name : names) {
        if (const char* value = std::getenv(name.c_str()); value != nullptr) {
            variables.push_back(name + "=" + value);
        }
    }
    return variables;
}

} // namespace lumisett::test
