// libFuzzer target for quorvex's command line: the bytes are split into words at each zero
// byte, and every parser the program may hand them to (render, play, batch, the windowed
// program) takes them, as does the step that applies a parsed render or play to the settings.
// Each must answer with options or an error text, never crash or hang.

#include "host/headless/live_run.h"
#include "host/headless/run_options.h"
#include "host/settings/host_settings.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Words(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> words(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            words.emplace_back();
        } else {
            words.back().push_back(static_cast<char>(data[i]));
        }
    }
    return words;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumisett::host;
    const std::vector<std::string> words = Words(data, size);
    for (const RunCommand command : {RunCommand::Render, RunCommand::Play, RunCommand::Live}) {
        const ParsedRunOptions parsed = ParseRunOptions(command, words);
        if (parsed.options) {
            std::string error;
            (void)ApplyRunOptions(HostSettings{}, *parsed.options, error);
            if (command == RunCommand::Live) {
                (void)LiveConfigFor(HostSettings{}, *parsed.options, 44100, error);
            }
        } else if (parsed.error.empty()) {
            __builtin_trap(); // a refusal must say why
        }
    }
    if (IsBatchRender(words)) {
        (void)ParseBatchOptions(words);
    }
    const ParsedWindowedCommandLine windowed = ParseWindowedCommandLine(words);
    if (!windowed.commandLine && windowed.error.empty()) {
        __builtin_trap();
    }
    return 0;
}
