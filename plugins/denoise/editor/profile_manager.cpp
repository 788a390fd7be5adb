/*
 * A non-modal dialog that records, loads and saves the de-noiser's user noise profile, reaching
 * the processing only through the effect's denoiser. Record and Stop start and end the denoiser's
 * recording, while a 55 ms timer refreshes a read-only counter of recorded frames. A Stop that
 * yields a profile and a successful Load both make the user profile the remembered kind and call
 * the profileChanged callback, so the owner can update its buttons. OK, Escape and the window's
 * close button all end in Finish, which runs once, and the dialog then deletes itself later.
 */
#include "plugins/denoise/editor/profile_manager.h"

#include "plugins/denoise/core/profile_file.h"
#include "plugin_common/runtime/plugin_runtime.h"
#include "platform/message.h"
#include "platform/settings_location.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

namespace lumisett::denoise {
namespace {

constexpr int kCounterMilliseconds = 55;
constexpr const char* kSaveFailedCaption = " Error: noiseprofile";

// The object name is the caption, so each button can be found by it. No button becomes the
// default, so Return never clicks one.
QPushButton* TextButton(QWidget* parent, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(text);
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

// Where the Load and Save dialogs start: the folder of the parameter files, made when it does
// not exist yet (a first start of an installed suite), so that the dialog can open there.
QString ProfileFolder() {
    const std::string& folder = plugin::Runtime().settingsDirectory();
    // With no settings directory nothing is prepared, and the empty start path leaves the file
    // dialog to choose its own folder.
    if (!folder.empty()) {
        platform::PrepareSettingsDirectory(folder);
    }
    return QString::fromStdString(folder);
}

} // namespace

ProfileManager::ProfileManager(QWidget* owner, DenoiseEffect& effect, std::function<void()> profileChanged)
    : QDialog(owner), effect_(effect), profileChanged_(std::move(profileChanged)) {
    setModal(false);
    setWindowTitle(QStringLiteral(" Noiseprofile Manager"));
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    for (const char* line : {"To create a new noiseprofile", "press <Record> and play a few",
                             "seconds of the noise sample."}) {
        layout->addWidget(new QLabel(QString::fromLatin1(line), this));
    }
    counter_ = new QLineEdit(this);
    counter_->setObjectName(QStringLiteral("counter"));
    counter_->setReadOnly(true);
    counter_->setFocusPolicy(Qt::NoFocus);
    counter_->setFont(QFont(QStringLiteral("monospace")));
    auto* row = new QHBoxLayout;
    QPushButton* record = TextButton(this, QStringLiteral("Record"));
    QPushButton* stop = TextButton(this, QStringLiteral("Stop"));
    QPushButton* ok = TextButton(this, QStringLiteral("OK"));
    row->addWidget(record);
    row->addWidget(stop);
    row->addWidget(counter_);
    row->addWidget(ok);
    layout->addLayout(row);
    auto* files = new QHBoxLayout;
    QPushButton* load = TextButton(this, QStringLiteral("Load"));
    QPushButton* save = TextButton(this, QStringLiteral("Save"));
    files->addWidget(load);
    files->addWidget(save);
    files->addStretch();
    layout->addLayout(files);

    QObject::connect(record, &QPushButton::clicked, this, [this] { Record(); });
    QObject::connect(stop, &QPushButton::clicked, this, [this] { Stop(); });
    // OK goes through reject, so it closes the same way as Escape and the close button: through
    // Finish and deleteLater.
    QObject::connect(ok, &QPushButton::clicked, this, [this] { reject(); });
    QObject::connect(load, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Load noiseprofile"),
                                                          ProfileFolder(), QString::fromLatin1(kProfileFileFilter));
        if (!path.isEmpty()) {
            LoadFrom(path);
        }
    });
    QObject::connect(save, &QPushButton::clicked, this, [this] {
        // Save is refused before any file dialog opens when the denoiser holds no user profile.
        if (!effect_.denoiser().userProfileAvailable()) {
            platform::ShowMessage(kSaveFailedCaption, "There is no user defined noiseprofile to save yet.");
            return;
        }
        const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save noiseprofile"),
                                                          ProfileFolder(), QString::fromLatin1(kProfileFileFilter));
        if (!path.isEmpty()) {
            SaveTo(path);
        }
    });

    timer_.setParent(this);
    timer_.setInterval(kCounterMilliseconds);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
    timer_.start();
    // One direct Tick fills the counter before the first timeout, 55 ms later.
    Tick();
}

QString ProfileManager::counterText() const {
    char text[32];
    // "%3d" pads to three places: 7 frames shows "  7 blk", and 1234 shows "1234 blk". Both fit
    // easily in the 32-byte buffer.
    std::snprintf(text, sizeof text, "%3d blk", static_cast<int>(effect_.denoiser().recordedFrames()));
    return QString::fromLatin1(text);
}

void ProfileManager::Tick() {
    counter_->setText(counterText());
}

void ProfileManager::Record() {
    effect_.denoiser().StartRecording();
}

void ProfileManager::Stop() {
    // Only a StopRecording that reports success switches the remembered kind to user and notifies
    // the owner. Otherwise the kind stays as it was.
    if (effect_.denoiser().StopRecording()) {
        effect_.RememberKind(kUser);
        if (profileChanged_) {
            profileChanged_();
        }
    }
}

bool ProfileManager::LoadFrom(const QString& path) {
    std::string error;
    const auto saved = LoadProfileFile(path.toStdString(), &error);
    // An unreadable file shows the loader's own error text under the shared caption and leaves the
    // denoiser untouched.
    if (!saved) {
        platform::ShowMessage(kSaveFailedCaption, error);
        return false;
    }
    // A recording in progress is stopped before the loaded values are handed over. That stop may
    // itself make a profile and notify the owner.
    if (effect_.denoiser().recording()) {
        Stop();
    }
    // If the denoiser refuses the values, false is returned with no message and no change of kind.
    if (!effect_.denoiser().LoadUserProfile(saved->values, saved->origin)) {
        return false;
    }
    effect_.RememberKind(kUser);
    if (profileChanged_) {
        profileChanged_();
    }
    return true;
}

bool ProfileManager::SaveTo(const QString& path) {
    SavedProfile profile;
    // UserProfile fills the origin through the pointer. An empty result means there is nothing to
    // write, and false is returned silently.
    profile.values = effect_.denoiser().UserProfile(&profile.origin);
    if (profile.values.empty()) {
        return false;
    }
    if (!SaveProfileFile(path.toStdString(), profile)) {
        platform::ShowMessage(kSaveFailedCaption,
                              "The noise profile could not be saved to \"" + path.toStdString() + "\".");
        return false;
    }
    return true;
}

void ProfileManager::Finish() {
    // closeEvent and reject can both reach here for the same dialog. The flag makes any later call
    // a no-op, so the recording and the timer are stopped only once.
    if (finished_) {
        return;
    }
    finished_ = true;
    if (effect_.denoiser().recording()) {
        Stop();
    }
    timer_.stop();
    hide();
}

void ProfileManager::closeEvent(QCloseEvent* event) {
    Finish();
    // The deletion waits for the event loop, so the dialog outlives this handler. The editor's
    // QPointer to it becomes null afterwards.
    deleteLater();
    event->accept();
}

void ProfileManager::reject() {
    Finish();
    deleteLater();
}

void ProfileManager::keyPressEvent(QKeyEvent* event) {
    // Return and Enter are swallowed so that they never reach QDialog's default-button handling.
    // Every other key, Escape included, goes on to QDialog.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace lumisett::denoise
