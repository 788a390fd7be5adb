#include "host/headless/batch.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace lumisett::host {

std::vector<BatchJob> PlanBatch(const BatchOptions& options, std::string& error) {
    std::vector<BatchJob> jobs;
    std::map<std::string, std::string> inputOf; // output name -> the input that claimed it
    for (const std::string& input : options.inputs) {
        const std::string name = std::filesystem::path(input).stem().string() + options.extension;
        const auto [claimed, isNew] = inputOf.emplace(name, input);
        const std::string output = (std::filesystem::path(options.outDir) / name).string();
        if (!isNew) {
            error = claimed->second + " and " + input + " would both be written to " + output;
            return {};
        }
        jobs.push_back({input, output, name});
    }
    return jobs;
}

std::string OutputFolderProblem(const std::string& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        return "the output folder " + folder + " cannot be used: " + std::strerror(errno);
    }
    if (!S_ISDIR(info.st_mode)) {
        return "the output folder " + folder + " is not a folder";
    }
    return {};
}

int BatchParallelism(const BatchOptions& options) {
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const int wanted = options.jobs.value_or(cores);
    return std::max(1, std::min(wanted, static_cast<int>(options.inputs.size())));
}

namespace {

// The signal handler only notes the signal and wakes the wait through a pipe; the loop does
// the rest outside the handler.
int gWakePipe[2] = {-1, -1};
volatile std::sig_atomic_t gSignal = 0;

void NoteSignal(int signal) {
    gSignal = signal;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(gWakePipe[1], &byte, 1);
}

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Catches the ending signals for the lifetime of a batch, then puts the old handlers back.
class SignalCatcher {
public:
    SignalCatcher() {
        gSignal = 0;
        if (::pipe2(gWakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            gWakePipe[0] = gWakePipe[1] = -1;
        }
        struct sigaction action {};
        action.sa_handler = NoteSignal;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
            ::sigaction(kEndingSignals[i], nullptr, &previous_[i]);
            // A signal the caller ignores (SIGHUP under nohup) stays ignored.
            if (previous_[i].sa_handler != SIG_IGN) ::sigaction(kEndingSignals[i], &action, nullptr);
        }
    }
    ~SignalCatcher() {
        for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
            ::sigaction(kEndingSignals[i], &previous_[i], nullptr);
        }
        for (int& end : gWakePipe) {
            if (end >= 0) ::close(end);
            end = -1;
        }
    }
    SignalCatcher(const SignalCatcher&) = delete;
    SignalCatcher& operator=(const SignalCatcher&) = delete;

    int wakeDescriptor() const { return gWakePipe[0]; }

private:
    struct sigaction previous_[std::size(kEndingSignals)] {};
};

struct RunningRender {
    std::size_t job = 0;
    pid_t pid = -1;
    int output = -1; // the read end of the child's standard output and error
    std::string text;
};

// The single-file command line: the chain options as given, then "--" so that a file whose
// name begins with "-" stays a file. The program is run by its path, but named as the user
// knows it in process lists.
std::vector<std::string> RenderCommand(const BatchRun& run, const BatchJob& job) {
    std::vector<std::string> words{"quorvex", "--render"};
    words.insert(words.end(), run.chainWords.begin(), run.chainWords.end());
    words.insert(words.end(), {"--", job.input, job.output});
    return words;
}

[[noreturn]] void ExecRender(const char* program, const std::vector<char*>& argv, int output) {
    ::dup2(output, STDOUT_FILENO);
    ::dup2(output, STDERR_FILENO);
    ::execv(program, argv.data());
    const char* reason = std::strerror(errno); // not thread-safe, but the child has one thread
    const char prefix[] = "quorvex: the render could not be started: ";
    [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, prefix, sizeof prefix - 1);
    written = ::write(STDERR_FILENO, reason, std::strlen(reason));
    written = ::write(STDERR_FILENO, "\n", 1);
    ::_exit(127);
}

// Why a render could not be started: the system is short of something a running render gives
// back when it ends (descriptors, processes, memory), or another failure.
enum class StartFailure { None, Shortage, Other };

StartFailure FailureOf(int error) {
    const bool shortage = error == EMFILE || error == ENFILE || error == EAGAIN || error == ENOMEM;
    return shortage ? StartFailure::Shortage : StartFailure::Other;
}

// Starts a file's render; the failure, with the reason in `reason`, when no child could be made.
StartFailure StartRender(const BatchRun& run, std::size_t index, const BatchJob& job,
                         RunningRender& render, std::string& reason) {
    const std::vector<std::string> words = RenderCommand(run, job);
    std::vector<char*> argv;
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        const int error = errno;
        reason = std::string("no pipe for the render: ") + std::strerror(error);
        return FailureOf(error);
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ExecRender(run.program.c_str(), argv, ends[1]);
    }
    const int error = errno;
    ::close(ends[1]);
    if (pid < 0) {
        reason = std::string("the render could not be started: ") + std::strerror(error);
        ::close(ends[0]);
        return FailureOf(error);
    }
    render = RunningRender{index, pid, ends[0], {}};
    return StartFailure::None;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        // A child on a pipe draws no progress, but a carriage return would still redraw ours.
        std::string line = text.substr(start, end - start);
        std::replace(line.begin(), line.end(), '\r', ' ');
        if (!line.empty()) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// The child's error: its last "quorvex: ..." line without the program's name.
std::size_t ErrorLineIndex(const std::vector<std::string>& lines) {
    for (std::size_t i = lines.size(); i-- > 0;) {
        if (lines[i].starts_with("quorvex: ")) return i;
    }
    return lines.empty() ? std::string::npos : lines.size() - 1;
}

class ProgressPrinter {
public:
    ProgressPrinter(const BatchRun& run, std::size_t total) : run_(run), total_(total) {}

    // The child's own lines (but the one its outcome line repeats), then its outcome line.
    void Finished(const BatchJob& job, const std::string& text, int status) {
        const std::vector<std::string> lines = Lines(text);
        const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        // Done: the last line is the child's report of what it wrote, which "done" stands for.
        const std::size_t summarised = ok ? (lines.empty() ? std::string::npos : lines.size() - 1)
                                          : ErrorLineIndex(lines);
        ClearStatus();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i != summarised) {
                std::fprintf(run_.progress, "%s: %s\n", job.outputName.c_str(), lines[i].c_str());
            }
        }
        ++finished_;
        std::fprintf(run_.progress, "[%zu/%zu] %s: %s\n", finished_, total_, job.outputName.c_str(),
                     ok ? "done" : ("failed: " + FailureText(lines, summarised, status)).c_str());
        std::fflush(run_.progress);
    }

    void FailedToStart(const BatchJob& job, const std::string& reason) {
        ClearStatus();
        ++finished_;
        std::fprintf(run_.progress, "[%zu/%zu] %s: failed: %s\n", finished_, total_, job.outputName.c_str(),
                     reason.c_str());
    }

    // On a terminal, one line redrawn in place names the renders under way.
    void Status(const std::vector<RunningRender>& running, const std::vector<BatchJob>& jobs) {
        if (!run_.terminal || running.empty()) return;
        std::string names;
        for (const RunningRender& render : running) {
            names += (names.empty() ? "" : ", ") + jobs[render.job].outputName;
        }
        std::fprintf(run_.progress, "\r\033[K[%zu/%zu] rendering %s", finished_, total_, names.c_str());
        std::fflush(run_.progress);
        statusShown_ = true;
    }

    void ClearStatus() {
        if (statusShown_) std::fprintf(run_.progress, "\r\033[K");
        statusShown_ = false;
    }

private:
    static std::string FailureText(const std::vector<std::string>& lines, std::size_t errorLine, int status) {
        if (WIFSIGNALED(status)) {
            return std::string("ended by signal ") + ::strsignal(WTERMSIG(status));
        }
        if (errorLine == std::string::npos) {
            return "exit status " + std::to_string(WEXITSTATUS(status));
        }
        const std::string& line = lines[errorLine];
        return line.starts_with("quorvex: ") ? line.substr(9) : line;
    }

    const BatchRun& run_;
    std::size_t total_;
    std::size_t finished_ = 0;
    bool statusShown_ = false;
};

// Reads what the child has written; true at its end (the pipe closed when the child ended).
bool ReadSome(RunningRender& render) {
    char buffer[4096];
    const ssize_t count = ::read(render.output, buffer, sizeof buffer);
    if (count < 0) return errno != EINTR && errno != EAGAIN;
    render.text.append(buffer, static_cast<std::size_t>(count));
    return count == 0;
}

int Reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// Waits until a child writes or ends, or a signal arrives; the indices of the children ready.
std::vector<std::size_t> WaitForOutput(const std::vector<RunningRender>& running, int wake) {
    std::vector<pollfd> watched;
    for (const RunningRender& render : running) watched.push_back({render.output, POLLIN, 0});
    watched.push_back({wake, POLLIN, 0});
    std::vector<std::size_t> ready;
    if (::poll(watched.data(), watched.size(), -1) < 0) return ready; // EINTR: look at the signal
    for (std::size_t i = 0; i < running.size(); ++i) {
        if (watched[i].revents != 0) ready.push_back(i);
    }
    return ready;
}

} // namespace

BatchSummary RunBatch(const std::vector<BatchJob>& jobs, const BatchRun& run) {
    BatchSummary summary;
    ProgressPrinter printer(run, jobs.size());
    std::vector<RunningRender> running;
    std::size_t next = 0;
    bool childrenEnded = false;
    {
        const SignalCatcher catcher;
        while (next < jobs.size() || !running.empty()) {
            while (gSignal == 0 && next < jobs.size() && running.size() < static_cast<std::size_t>(run.parallelism)) {
                RunningRender render;
                std::string reason;
                const StartFailure failure = StartRender(run, next, jobs[next], render, reason);
                if (failure == StartFailure::Shortage && !running.empty()) {
                    // More renders at once than the open-file or process limit allows: this
                    // file starts when a running render has ended and given its share back.
                    break;
                }
                if (failure == StartFailure::None) {
                    running.push_back(render);
                } else {
                    printer.FailedToStart(jobs[next], reason);
                    ++summary.failed;
                }
                ++next;
            }
            if (gSignal != 0 && !childrenEnded) {
                // Each render removes its own unfinished output on this signal.
                for (const RunningRender& render : running) ::kill(render.pid, SIGTERM);
                childrenEnded = true;
                next = jobs.size();
            }
            if (running.empty()) break;
            printer.Status(running, jobs);
            const std::vector<std::size_t> ready = WaitForOutput(running, catcher.wakeDescriptor());
            for (std::size_t i = ready.size(); i-- > 0;) {
                RunningRender& render = running[ready[i]];
                if (!ReadSome(render)) continue;
                ::close(render.output);
                const int status = Reap(render.pid);
                printer.Finished(jobs[render.job], render.text, status);
                (WIFEXITED(status) && WEXITSTATUS(status) == 0 ? summary.rendered : summary.failed) += 1;
                running.erase(running.begin() + static_cast<std::ptrdiff_t>(ready[i]));
            }
        }
        printer.ClearStatus();
    }
    if (gSignal != 0) {
        std::fflush(run.progress);
        std::raise(gSignal); // the old handler is back: the program ends as the signal asks
    }
    return summary;
}

} // namespace lumisett::host
