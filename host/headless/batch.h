#pragma once
// A render of many files through one chain, several at a time.
//
// Every file renders in a child process of its own, the program itself run with the
// single-file command line: a plug-in keeps one state per process, so two renders in one
// process would share (and spoil) it. The children's standard output and error come back
// through a pipe each, so that what the batch prints is whole lines, never two renders' text
// mixed within a line.

#include "host/headless/run_options.h"

#include <cstdio>
#include <string>
#include <vector>

namespace lumisett::host {

struct BatchJob {
    std::string input;
    std::string output; // the output folder and the input's name with the format's extension
    std::string outputName; // the output's file name alone, as the progress lines show it
};

// The renders of a batch; empty with the reason in `error` when two inputs would be written
// to one output (the same file twice, or two files of one name in different folders).
std::vector<BatchJob> PlanBatch(const BatchOptions& options, std::string& error);

// Why the output folder cannot take the outputs (missing, or not a folder); empty when it can.
std::string OutputFolderProblem(const std::string& folder);

// The number of renders at once: --jobs, else one per processor core; never more than the files.
int BatchParallelism(const BatchOptions& options);

struct BatchSummary {
    int rendered = 0;
    int failed = 0;
};

struct BatchRun {
    std::string program; // the program each file's render runs
    std::vector<std::string> chainWords;
    int parallelism = 1;
    std::FILE* progress = stderr; // "[3/8] name.wav: done" lines and the children's other lines
    bool terminal = false; // progress goes to a terminal: a status line is redrawn in place
};

// Renders every job, at most `run.parallelism` at a time; a failed render does not stop the
// others. SIGINT, SIGTERM or SIGHUP ends the running renders (each removes its own unfinished
// output) and then the program, as the signal would have.
BatchSummary RunBatch(const std::vector<BatchJob>& jobs, const BatchRun& run);

} // namespace lumisett::host
