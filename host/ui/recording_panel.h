#pragma once
// The recording panel "Live input": shown while live mode runs, in place of the player. It
// records the raw input and the restored output at once ("record" and "stop"), shows the
// elapsed recording time and the two files, chooses the recordings' folder and type, and a
// status line with the delay from input to output and what live mode counts. Closing it ends
// live mode, as closing the player ends playback. The main window's tick updates it.
//
// Thread: window thread only.

#include "host/app/recording_panel_logic.h"

#include <QDialog>

#include <array>
#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QShowEvent;

namespace lumisett::host::ui {

inline constexpr const char* kRecordingPanelTitle = "Live input";

// Asks the user for a folder, starting at `current`; empty when cancelled.
using FolderChooser = std::function<std::string(QWidget* owner, const std::string& current)>;

// The folder recordings go to when the settings name none: the user's music folder, else the
// home folder.
std::string DefaultRecordFolder();

class RecordingPanel final : public QDialog {
public:
    // `onEnd` runs when the user closes the panel (live mode then ends).
    RecordingPanel(MainWindowLogic& logic, QWidget* owner, std::function<void()> onEnd);

    // The main window's 100 ms tick, with what live mode's tick found.
    void Tick(const LiveTick& tick);
    // "record" and "stop".
    void Record();
    void StopRecording();
    // Replaces the folder dialog (tests).
    void SetFolderChooser(FolderChooser chooser) { chooseFolder_ = std::move(chooser); }

    RecordingPanelLogic& logic() { return logic_; }
    QPushButton* recordButton() const { return record_; }
    QPushButton* stopButton() const { return stop_; }
    QPushButton* folderButton() const { return folderButton_; }
    QLineEdit* elapsedField() const { return elapsed_; }
    QLabel* rawFileLabel() const { return rawFile_; }
    QLabel* restoredFileLabel() const { return restoredFile_; }
    QLabel* folderLabel() const { return folder_; }
    QRadioButton* formatButton(int format) const { return formats_[static_cast<std::size_t>(format & 1)]; }
    QLabel* stateLabel() const { return state_; }
    QLabel* statusLabel() const { return status_; }

protected:
    void reject() override; // Escape and the close box
    // The first time it appears it steps aside below the main window, as the player does.
    void showEvent(QShowEvent* event) override;

private:
    QLayout* BuildRecording();
    QLayout* BuildFiles();
    QLayout* BuildChoices();
    void ChooseFolder();
    void Show();

    RecordingPanelLogic logic_;
    HostSettings& settings_;
    std::function<void()> onEnd_;
    FolderChooser chooseFolder_;
    QPushButton* record_ = nullptr;
    QPushButton* stop_ = nullptr;
    QPushButton* folderButton_ = nullptr;
    QLineEdit* elapsed_ = nullptr;
    QLabel* rawFile_ = nullptr;
    QLabel* restoredFile_ = nullptr;
    QLabel* folder_ = nullptr;
    std::array<QRadioButton*, 2> formats_{};
    QLabel* state_ = nullptr;
    QLabel* status_ = nullptr;
    bool placed_ = false;
};

} // namespace lumisett::host::ui
