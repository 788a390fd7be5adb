/*
 * Builds setup's modal dialogs and message boxes in code. Each constructor lays out a vertical
 * column of widgets and ends with a centred button row whose buttons are wired to accept or
 * reject, so exec() reports the user's choice. Every dialog and named widget receives an object
 * name to be found by. PathDialog closes only when its accept callback agrees. ProgressDialog
 * advances a StepSequence from a QTimer and refuses to close while the steps run. Widget sizes
 * come from font metrics, so the dialogs grow with the font.
 */
#include "setup/ui/setup_dialogs.h"

#include "setup/core/setup_texts.h"
#include "setup/ui/background_window.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace lumisett::setup::ui {
namespace {

// Sizes in character widths and lines of the dialog font, so that the dialogs grow with it.
constexpr int kLicenceListChars = 86; // the 83 a licence line holds, and a little room
constexpr int kLicenceListLines = 20;
constexpr int kPathEditChars = 50;
constexpr int kProgressDialogChars = 36;
// With bands of 4 pixels, a 90-pixel image holds 23 bands, the last one clipped.
constexpr int kTitleImageWidth = 420;
constexpr int kTitleImageHeight = 90;

// The button is created without a parent; adding it to the row, which hangs under the dialog's
// layout, gives the dialog ownership, so nothing deletes it by hand.
QPushButton* AddButton(QHBoxLayout* row, const char* text, const char* objectName) {
    auto* button = new QPushButton(QString::fromUtf8(text));
    button->setObjectName(QLatin1String(objectName));
    row->addWidget(button);
    return button;
}

// Ownership passes to the dialog in the same way as for buttons. An empty text is used for the
// label that later holds the title image.
QLabel* AddLabel(QVBoxLayout* column, std::string_view text, const char* objectName) {
    auto* label = new QLabel(ToQString(text));
    label->setObjectName(QLatin1String(objectName));
    column->addWidget(label);
    return label;
}

// A row of buttons centred under the dialog's contents.
QHBoxLayout* AddButtonRow(QVBoxLayout* column) {
    // The stretch added here and the one added by EndButtonRow centre the buttons; without
    // EndButtonRow they would sit at the right.
    auto* row = new QHBoxLayout;
    row->addStretch();
    column->addLayout(row);
    return row;
}

void EndButtonRow(QHBoxLayout* row) {
    row->addStretch();
}

void PrepareDialog(QDialog& dialog, const char* objectName) {
    dialog.setObjectName(QLatin1String(objectName));
    dialog.setWindowTitle(QString::fromUtf8(kSuiteTitle));
    dialog.setModal(true);
}

// The folder the browser opens in: the edit field's folder, or the nearest one above it that
// exists (the install folder usually does not exist yet).
QString NearestExistingFolder(const QString& path) {
    // An empty path starts at home. cleanPath folds "..", "." and trailing slashes. For example,
    // "/opt/Lumisett 2.0/bin" with only /opt existing climbs to "/opt/Lumisett 2.0" and then to
    // "/opt".
    QString folder = QDir::cleanPath(path.isEmpty() ? QDir::homePath() : path);
    while (!QFileInfo(folder).isDir()) {
        const QString parent = QFileInfo(folder).path();
        // A path whose parent is itself is at the top, and no directory was found on the way, so
        // the browser opens at home.
        if (parent == folder) {
            return QDir::homePath();
        }
        folder = parent;
    }
    return folder;
}

// Success shares the Information icon; a value outside the switch falls through to NoIcon.
QMessageBox::Icon BoxIcon(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Information:
    case MessageIcon::Success: return QMessageBox::Information;
    case MessageIcon::Question: return QMessageBox::Question;
    case MessageIcon::Error: return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

} // namespace

QString ToQString(std::string_view text) {
    // The size is passed explicitly, so the view needs no terminating NUL.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QPixmap TitleImage() {
    // The pixmap is not filled first, because the bands paint every row of it.
    QPixmap image(kTitleImageWidth, kTitleImageHeight);
    QPainter painter(&image);
    // The division rounds up: (90 + 3) / 4 = 23 bands. With height 90, green falls about 8.9 per
    // band, so band 22 has green 24.
    const int bands = (kTitleImageHeight + BackgroundWindow::kBandHeight - 1) / BackgroundWindow::kBandHeight;
    for (int band = 0; band < bands; ++band) {
        painter.fillRect(0, band * BackgroundWindow::kBandHeight, kTitleImageWidth, BackgroundWindow::kBandHeight,
                         BackgroundWindow::BandColour(band, kTitleImageHeight));
    }
    QFont font(QStringLiteral("Times"));
    font.setStyleHint(QFont::Serif);
    // The title is half the image's height, 45 pixels.
    font.setPixelSize(kTitleImageHeight / 2);
    font.setItalic(true);
    painter.setFont(font);
    painter.setPen(BackgroundWindow::kTitleColour);
    painter.drawText(image.rect(), Qt::AlignCenter, QString::fromUtf8(kSuiteTitle));
    return image;
}

ContinueDialog::ContinueDialog(std::string_view text, bool uninstalling, QWidget* parent) : QDialog(parent) {
    PrepareDialog(*this, "continueDialog");
    auto* column = new QVBoxLayout(this);
    QLabel* image = AddLabel(column, {}, "titleImage");
    image->setPixmap(TitleImage());
    image->setAlignment(Qt::AlignCenter);
    AddLabel(column, text, "textLabel");
    AddLabel(column, kContinueQuestion, "questionLabel");
    QHBoxLayout* row = AddButtonRow(column);
    QPushButton* yes = AddButton(row, "Yes", "yesButton");
    QPushButton* no = AddButton(row, "No", "noButton");
    EndButtonRow(row);
    // Installing, Enter goes on; uninstalling, nothing is removed by a stray Enter.
    (uninstalling ? no : yes)->setDefault(true);
    connect(yes, &QPushButton::clicked, this, &QDialog::accept);
    connect(no, &QPushButton::clicked, this, &QDialog::reject);
}

LicenceDialog::LicenceDialog(const std::vector<std::string>& lines, QWidget* parent)
    : QDialog(parent), list_(new QListWidget) {
    PrepareDialog(*this, "licenceDialog");
    auto* column = new QVBoxLayout(this);
    list_->setObjectName(QStringLiteral("licenceList"));
    list_->setSelectionMode(QAbstractItemView::NoSelection); // text to read, nothing to pick
    for (const std::string& line : lines) {
        list_->addItem(ToQString(line));
    }
    const QFontMetrics metrics(list_->font());
    // The width allows 86 average characters plus the vertical scroll bar, so the bar does not
    // cover the ends of lines; the height allows 20 lines.
    list_->setMinimumSize(kLicenceListChars * metrics.averageCharWidth() + list_->verticalScrollBar()->sizeHint().width(),
                          kLicenceListLines * metrics.lineSpacing());
    column->addWidget(list_);
    QHBoxLayout* row = AddButtonRow(column);
    QPushButton* accept = AddButton(row, kAcceptButton, "acceptButton");
    QPushButton* refuse = AddButton(row, kDoNotAcceptButton, "doNotAcceptButton");
    EndButtonRow(row);
    accept->setDefault(true);
    connect(accept, &QPushButton::clicked, this, &QDialog::accept);
    connect(refuse, &QPushButton::clicked, this, &QDialog::reject);
}

PathDialog::PathDialog(const PathChoice& choice, AcceptChoice accept, QWidget* parent)
    : QDialog(parent),
      accept_(std::move(accept)),
      path_(new QLineEdit(ToQString(choice.folder))),
      startMenu_(new QCheckBox(QString::fromUtf8(kStartMenuBox))),
      desktop_(new QCheckBox(QString::fromUtf8(kDesktopBox))) {
    PrepareDialog(*this, "pathDialog");
    auto* column = new QVBoxLayout(this);
    auto* pathRow = new QHBoxLayout;
    path_->setObjectName(QStringLiteral("pathEdit"));
    // The edit is at least 50 average characters wide.
    path_->setMinimumWidth(kPathEditChars * QFontMetrics(path_->font()).averageCharWidth());
    pathRow->addWidget(path_);
    QPushButton* browse = AddButton(pathRow, kPathButton, "pathButton");
    column->addLayout(pathRow);
    startMenu_->setObjectName(QStringLiteral("startMenuBox"));
    startMenu_->setChecked(choice.startMenu);
    column->addWidget(startMenu_);
    desktop_->setObjectName(QStringLiteral("desktopBox"));
    desktop_->setChecked(choice.desktop);
    column->addWidget(desktop_);
    QHBoxLayout* row = AddButtonRow(column);
    QPushButton* install = AddButton(row, kInstallButton, "installButton");
    QPushButton* cancel = AddButton(row, kCancelButton, "cancelButton");
    EndButtonRow(row);
    install->setDefault(true);
    connect(browse, &QPushButton::clicked, this, &PathDialog::BrowseForFolder);
    connect(install, &QPushButton::clicked, this, &PathDialog::Install);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The choice is read from the widgets at call time, so the accept callback sees the user's latest
// edits.
PathChoice PathDialog::choice() const {
    PathChoice choice;
    choice.folder = path_->text().toStdString();
    choice.startMenu = startMenu_->isChecked();
    choice.desktop = desktop_->isChecked();
    return choice;
}

void PathDialog::Install() {
    // The flow checks the folder and says itself why it cannot be used; the dialog stays then.
    if (!accept_ || accept_(choice())) {
        accept();
    }
}

void PathDialog::BrowseForFolder() {
    const QString folder = QFileDialog::getExistingDirectory(this, QString::fromUtf8(kFolderBrowserTitle),
                                                             NearestExistingFolder(path_->text()));
    // The browser returns an empty string when cancelled, which leaves the edit's text as it was.
    if (!folder.isEmpty()) {
        path_->setText(folder);
    }
}

// steps_ is a reference, so the sequence must outlive the dialog.
ProgressDialog::ProgressDialog(StepSequence& steps, QWidget* parent) : QDialog(parent), steps_(steps) {
    PrepareDialog(*this, "progressDialog");
    // Without a close button, and with reject overridden below, the window cannot be dismissed
    // while steps run.
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    auto* column = new QVBoxLayout(this);
    // labels() is read at each index of boxes_, so it must hold at least boxes_.size() labels.
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
        auto* box = new QCheckBox(QString::fromUtf8(steps_.labels()[i]));
        // The names are 1-based, stepBox1 upward, matching StepDone's numbering.
        box->setObjectName(QStringLiteral("stepBox%1").arg(i + 1));
        box->setEnabled(false); // the steps tick them, never the user
        column->addWidget(box);
        boxes_[i] = box;
    }
    setMinimumWidth(kProgressDialogChars * fontMetrics().averageCharWidth());
    timer_.setInterval(kStepTimerMilliseconds);
    connect(&timer_, &QTimer::timeout, this, &ProgressDialog::Tick);
}

// Steps already done are ticked first. A sequence that has already ended skips exec entirely, and
// the result is always read from the sequence, never from exec.
bool ProgressDialog::Run() {
    ShowDoneSteps();
    if (steps_.state() == StepSequence::State::Running) {
        timer_.start();
        exec();
        timer_.stop();
    }
    return steps_.state() == StepSequence::State::Succeeded;
}

// Escape reaches reject too, and it is ignored while the steps run. Once they end, Tick closes the
// dialog with done() rather than through this method.
void ProgressDialog::reject() {
    if (steps_.state() != StepSequence::State::Running) {
        QDialog::reject();
    }
}

void ProgressDialog::Tick() {
    // Each timer timeout advances the sequence by one Tick.
    const StepSequence::State state = steps_.Tick();
    ShowDoneSteps();
    if (state != StepSequence::State::Running) {
        // The timer stops before done(), so no Tick fires after the sequence has ended.
        timer_.stop();
        done(state == StepSequence::State::Succeeded ? Accepted : Rejected);
    }
}

void ProgressDialog::ShowDoneSteps() {
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
        // StepDone counts from 1, hence i + 1.
        boxes_[i]->setChecked(steps_.StepDone(static_cast<int>(i) + 1));
    }
}

void ShowMessageBox(std::string_view caption, std::string_view text, MessageIcon icon, QWidget* parent) {
    // Application modality blocks every window, the background window included, even when parent
    // is null.
    QMessageBox box(BoxIcon(icon), ToQString(caption), ToQString(text), QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("setupMessage"));
    box.button(QMessageBox::Ok)->setObjectName(QStringLiteral("okButton"));
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

bool AskQuestionBox(std::string_view caption, std::string_view text, QWidget* parent) {
    // The box starts with NoButton, and the buttons are added one by one to get pointers to name
    // and compare. Escape maps to No, so the answer is true only when Yes was clicked.
    QMessageBox box(QMessageBox::Question, ToQString(caption), ToQString(text), QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("setupMessage"));
    QPushButton* yes = box.addButton(QMessageBox::Yes);
    QPushButton* no = box.addButton(QMessageBox::No);
    yes->setObjectName(QStringLiteral("yesButton"));
    no->setObjectName(QStringLiteral("noButton"));
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    return box.clickedButton() == yes;
}

} // namespace lumisett::setup::ui
