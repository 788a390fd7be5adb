/*
 * Helpers for tests that load built plug-ins. StderrCapture points file descriptor 2 at a
 * temporary file and reads it back in Finish. LoadedPlugin binds exports by name. PluginFolderTest
 * copies files into dir_ and, at teardown, checks that the program directory still has or lacks
 * the parameter file as it did before. LoadedPluginTest builds on it: it loads name.so from the
 * copy, checks the required exports, wraps InitEffect and ExitEffect in a capture, and closes any
 * editor before it unloads.
 */
#include "tests/support/loaded_plugin.h"

#include "tests/plugin_common/qt_test_application.h"

#include <QLineEdit>

#include <filesystem>
#include <unistd.h>

namespace lumisett::test {

// If no temporary file can be made, saved_ stays -1: standard error is never redirected, and
// Finish returns empty text.
StderrCapture::StderrCapture() : file_(std::tmpfile()) {
    if (file_ == nullptr) {
        ADD_FAILURE() << "cannot create a file for standard error";
        return;
    }
    // Flushing first sends output already buffered to the real standard error rather than into the
    // capture.
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    ::dup2(::fileno(file_), STDERR_FILENO);
}

StderrCapture::~StderrCapture() {
    Finish();
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

// saved_ below zero means the capture has already finished or never began, so the destructor's
// Finish after an explicit one just returns the same text.
std::string StderrCapture::Finish() {
    if (saved_ < 0) {
        return text_;
    }
    // Flushing pushes output that stdio still buffers into the file before the real descriptor is
    // restored.
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
    // The file and standard error shared one offset: read from the start.
    std::rewind(file_);
    for (int c; (c = std::fgetc(file_)) != EOF;) {
        text_.push_back(static_cast<char>(c));
    }
    return text_;
}

int Occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    // Searching again from at + 1 rather than at + part.size() counts overlaps: "aaa" with "aa"
    // finds positions 0 and 1, giving 2.
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

std::vector<QWidget*> WindowsTitled(const QString& title) {
    std::vector<QWidget*> windows;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->windowTitle() == title) {
            windows.push_back(window);
        }
    }
    return windows;
}

QWidget* OnlyVisibleWindow(const QString& title) {
    QWidget* found = nullptr;
    int count = 0;
    for (QWidget* window : WindowsTitled(title)) {
        if (window->isVisible()) {
            found = window;
            ++count;
        }
    }
    // Two visible windows with the title give null, even though found holds the last one.
    return count == 1 ? found : nullptr;
}

QString FieldText(const QWidget* window, const char* name) {
    const auto* field = window->findChild<QLineEdit*>(QString::fromLatin1(name));
    return field != nullptr ? field->text() : QStringLiteral("(missing)");
}

void LoadedPlugin::Load(const std::string& path) {
    std::string error;
    library = platform::DynamicLibrary::Open(path, &error);
    // A failed assertion returns from Load at once, leaving library and every export null.
    ASSERT_NE(library, nullptr) << error;
    init = library->Function<InitEffectFn>("InitEffect");
    exit = library->Function<ExitEffectFn>("ExitEffect");
    openWindow = library->Function<OpenEffWindowFn>("OpenEffWindow");
    closeWindow = library->Function<CloseEffWindowFn>("CloseEffWindow");
    openEffect = library->Function<OpenEffectFn>("OpenEffect");
    closeEffect = library->Function<CloseEffectFn>("CloseEffect");
    doEffect = library->Function<DoEffectFn>("DoEffect");
    transEff = library->Function<TransEffFn>("TransEff");
    transData = library->Function<TransDataFn>("TransData");
    noiseTab = library->Function<GetNoiseTabFn>("GetNoiseTab");
    denoClose = library->Function<DenoCloseFn>("DenoClose");
    setParam = library->Function<SetEffectParamFn>("SetEffectParam");
}

void LoadedPlugin::Unload() {
    // Moving the library into a local keeps it loaded while *this is reset, so the function
    // pointers are cleared before the library closes at the end of scope.
    std::unique_ptr<platform::DynamicLibrary> loaded = std::move(library);
    *this = LoadedPlugin{};
}

// parameterFile_ is declared before programDirHadParameterFile_, so it is already set when the
// existence check reads it.
PluginFolderTest::PluginFolderTest(const std::vector<std::string>& files, std::string parameterFile)
    : parameterFile_(std::move(parameterFile)),
      programDirHadParameterFile_(std::filesystem::exists(ProgramDir() + parameterFile_)) {
    for (const std::string& name : files) {
        dir_.CopyIn(ProgramDir() + name, name);
    }
}

PluginFolderTest::~PluginFolderTest() {
    EXPECT_EQ(std::filesystem::exists(ProgramDir() + parameterFile_), programDirHadParameterFile_)
        << "tests must never write into the program directory";
}

std::string PluginFolderTest::ProgramDir() {
    return LUMISETT_PROGRAM_DIR;
}

// Pending events are processed so the window that OpenEffWindow created is in place before the
// title lookup.
QWidget* OpenEditor(LoadedPlugin& plugin, QWidget& owner, const QString& title) {
    plugin.openWindow(&owner);
    ProcessPendingEvents();
    const auto editors = WindowsTitled(title);
    return editors.size() == 1 && editors[0]->isVisible() ? editors[0] : nullptr;
}

LoadedPluginTest::LoadedPluginTest(const std::string& name, std::vector<std::string> moreExports)
    : PluginFolderTest({name + ".so", name + ".eff", name + ".hlp"}, name + ".par"),
      name_(name),
      requiredExports_{"InitEffect", "ExitEffect", "OpenEffWindow", "CloseEffWindow",
                       "OpenEffect", "CloseEffect", "DoEffect"} {
    requiredExports_.insert(requiredExports_.end(), moreExports.begin(), moreExports.end());
    Load();
}

// The editor must close while the library that made it is still loaded, so CloseEditor comes
// before Unload.
LoadedPluginTest::~LoadedPluginTest() {
    CloseEditor();
    plugin_.Unload();
}

void LoadedPluginTest::Load() {
    plugin_.Load(dir_.File(name_ + ".so"));
    // The failure was already recorded by Load, so the export checks are skipped.
    if (plugin_.library == nullptr) {
        return;
    }
    for (const std::string& name : requiredExports_) {
        EXPECT_NE(plugin_.library->Symbol(name.c_str()), nullptr) << name;
    }
}

void LoadedPluginTest::Reload() {
    CloseEditor();
    plugin_.Unload();
    Load();
}

std::string LoadedPluginTest::Init() {
    StderrCapture capture;
    descriptor_ = plugin_.init(&status_, EFFECT_HOST_KMAX);
    return capture.Finish();
}

std::string LoadedPluginTest::Exit() {
    StderrCapture capture;
    plugin_.exit();
    return capture.Finish();
}

// A missing file reads as empty text here, which gives an empty vector.
std::vector<std::uint8_t> LoadedPluginTest::ParameterFile() const {
    const std::string text = dir_.Read(name_ + ".par");
    return {text.begin(), text.end()};
}

// Windows are destroyed while the library that made them is still loaded.
void LoadedPluginTest::CloseEditor() {
    // closeWindow is null after Unload or a failed Load, so CloseEditor then does nothing.
    if (plugin_.closeWindow != nullptr) {
        plugin_.closeWindow();
        ProcessPendingEvents();
    }
}

} // namespace lumisett::test
