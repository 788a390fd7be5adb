/*
 * Builds the live-input dialog and keeps it in step with its RecordingPanelLogic. Each button
 * handler and each Tick first asks the logic to act, then Show() copies the logic's state and the
 * shared host settings back into every widget. The folder and format choices are written straight
 * into the session settings, which the panel holds by reference, and Show() locks those choices
 * while a recording runs. The panel is deleted when it closes, and its first showing moves it
 * below the main window.
 */
#include "host/ui/recording_panel.h"

#include "host/session/host_messages.h"
#include "host/ui/host_images.h"
#include "host/ui/window_placement.h"
#include "platform/message.h"

#include <QButtonGroup>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <algorithm>

namespace lumisett::host::ui {
namespace {

// Where the panel goes from its default place (centred on the main window): down and left,
// where the player would be.

std::string ChooseFolderByDialog(QWidget* owner, const std::string& current) {
    // Qt returns an empty string when the user cancels, and ChooseFolder reads that as keeping the
    // old folder.
    return QFileDialog::getExistingDirectory(owner, "Select Folder for Recordings", QString::fromStdString(current))
        .toStdString();
}

// A file's name without its folder: the folder is shown once, beside "folder...".
QString FileName(const std::string& path) {
    // An empty path, before any recording, shows as "-". Otherwise only the last component is
    // shown, so ".../Music/take.wav" shows as "take.wav".
    return path.empty() ? QString("-") : QFileInfo(QString::fromStdString(path)).fileName();
}

QLabel* SunkenLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

std::string DefaultRecordFolder() {
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    // Qt gives an empty string when it knows no music location, and the home folder is used
    // instead.
    return (music.isEmpty() ? QDir::homePath() : music).toStdString();
}

RecordingPanel::RecordingPanel(MainWindowLogic& logic, QWidget* owner, std::function<void()> onEnd)
    : QDialog(owner),
      logic_(logic),
      settings_(logic.session().settings()),
      onEnd_(std::move(onEnd)),
      chooseFolder_(ChooseFolderByDialog) {
    setWindowTitle(kRecordingPanelTitle);
    setWindowIcon(ProgramIcon());
    // The dialog is deleted when it closes, so any pointer to it is stale after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    // SetFixedSize pins the window to its layout's size hint, so the user cannot resize it and it
    // follows its texts' widths.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addLayout(BuildRecording());
    layout->addLayout(BuildFiles());
    layout->addLayout(BuildChoices());
    status_ = SunkenLabel(this);
    layout->addWidget(status_);
    Show();
}

QLayout* RecordingPanel::BuildRecording() {
    auto* row = new QHBoxLayout;
    record_ = new QPushButton("record", this);
    stop_ = new QPushButton("stop", this);
    for (QPushButton* button : {record_, stop_}) {
        button->setAutoDefault(false);
        button->setObjectName(button->text());
        row->addWidget(button);
    }
    connect(record_, &QPushButton::clicked, this, [this] { Record(); });
    connect(stop_, &QPushButton::clicked, this, [this] { StopRecording(); });
    elapsed_ = new QLineEdit(this);
    elapsed_->setObjectName("elapsed");
    elapsed_->setReadOnly(true);
    elapsed_->setFocusPolicy(Qt::NoFocus);
    elapsed_->setAlignment(Qt::AlignCenter);
    // The width is fixed at that of "00:00:00" plus 16 px, so the row does not shift as the time
    // changes.
    elapsed_->setFixedWidth(elapsed_->fontMetrics().horizontalAdvance("00:00:00") + 16);
    row->addStretch(1);
    row->addWidget(elapsed_);
    state_ = new QLabel(this);
    state_->setObjectName("state");
    // The label keeps at least the width of "stopped: write error" plus 8 px, whatever state it
    // shows.
    state_->setMinimumWidth(state_->fontMetrics().horizontalAdvance("stopped: write error") + 8);
    row->addWidget(state_);
    return row;
}

QLayout* RecordingPanel::BuildFiles() {
    auto* grid = new QGridLayout;
    rawFile_ = SunkenLabel(this);
    restoredFile_ = SunkenLabel(this);
    rawFile_->setObjectName("raw");
    restoredFile_->setObjectName("restored");
    // Both labels sit in grid column 1, so this minimum width also sets the restored label's
    // width.
    rawFile_->setMinimumWidth(rawFile_->fontMetrics().horizontalAdvance("live-00000000-000000-restored.flac") + 12);
    grid->addWidget(new QLabel("raw", this), 0, 0);
    grid->addWidget(rawFile_, 0, 1);
    grid->addWidget(new QLabel("restored", this), 1, 0);
    grid->addWidget(restoredFile_, 1, 1);
    return grid;
}

QLayout* RecordingPanel::BuildChoices() {
    auto* row = new QHBoxLayout;
    folderButton_ = new QPushButton("folder...", this);
    folderButton_->setObjectName("folder...");
    folderButton_->setAutoDefault(false);
    connect(folderButton_, &QPushButton::clicked, this, [this] { ChooseFolder(); });
    folder_ = new QLabel(this);
    folder_->setObjectName("folder");
    row->addWidget(folderButton_);
    row->addWidget(folder_, 1);
    auto* group = new QButtonGroup(this);
    const char* names[] = {"WAV", "FLAC"};
    for (int format = 0; format < 2; ++format) {
        formats_[static_cast<std::size_t>(format)] = new QRadioButton(names[format], this);
        // Button ids are the format numbers stored in the settings: 0 is WAV and 1 is FLAC.
        group->addButton(formats_[static_cast<std::size_t>(format)], format);
        row->addWidget(formats_[static_cast<std::size_t>(format)]);
    }
    // Any stored value other than 1 shows WAV checked, but the setting stays unchanged until the
    // user clicks.
    formats_[settings_.recordFormat == 1 ? 1u : 0u]->setChecked(true);
    connect(group, &QButtonGroup::idClicked, this,
            [this](int format) { settings_.recordFormat = static_cast<int16_t>(format); });
    return row;
}

void RecordingPanel::Record() {
    std::string error;
    // On failure the logic fills `error`, which is appended on a new line under the host's message
    // for an output file that could not be created. If no such message is found, nothing is shown.
    if (!logic_.Record(DefaultRecordFolder(), error)) {
        if (const auto message = HostMessageFor(CodeOf(MessageCode::OutputFileNotCreated))) {
            platform::ShowMessage(message->caption, std::string(message->text) + "\n" + error);
        }
    }
    Show();
}

void RecordingPanel::StopRecording() {
    logic_.Stop();
    Show();
}

void RecordingPanel::ChooseFolder() {
    const std::string current =
        settings_.recordFolder.empty() ? DefaultRecordFolder() : settings_.recordFolder;
    // An empty result, as when the dialog is cancelled, keeps the saved folder.
    const std::string chosen = chooseFolder_(this, current);
    if (!chosen.empty()) {
        settings_.recordFolder = chosen;
    }
    Show();
}

void RecordingPanel::Tick(const LiveTick& tick) {
    // The logic takes in the tick first, so Show() displays what this tick found.
    logic_.Follow(tick);
    Show();
}

void RecordingPanel::Show() {
    const bool recording = logic_.canStop();
    record_->setEnabled(logic_.canRecord());
    stop_->setEnabled(recording);
    // The running recording keeps the folder and type it started with.
    folderButton_->setEnabled(!recording);
    for (QRadioButton* format : formats_) {
        format->setEnabled(!recording);
    }
    elapsed_->setText(QString::fromStdString(logic_.elapsedText()));
    state_->setText(QString::fromStdString(logic_.stateText()));
    rawFile_->setText(FileName(logic_.rawFile()));
    restoredFile_->setText(FileName(logic_.restoredFile()));
    const QString folder = QString::fromStdString(settings_.recordFolder.empty() ? DefaultRecordFolder()
                                                                                  : settings_.recordFolder);
    // The path is elided in the middle to at most 260 px, so its start and its last components
    // stay visible. The tooltip holds the full path.
    folder_->setText(folder_->fontMetrics().elidedText(folder, Qt::ElideMiddle, 260));
    folder_->setToolTip(folder);
    status_->setText(QString::fromStdString(logic_.statusText()));
}

void RecordingPanel::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the first showing moves the window; after a hide and a show it stays where the user
    // left it.
    if (placed_) {
        return;
    }
    placed_ = true;
    StepAsideBelowOwner(*this);
}

void RecordingPanel::reject() {
    if (onEnd_) {
        // Once only: the main window may close the panel itself when live mode has ended.
        std::function<void()> onEnd = std::move(onEnd_);
        onEnd_ = nullptr;
        onEnd();
    }
    QDialog::reject();
}

} // namespace lumisett::host::ui
