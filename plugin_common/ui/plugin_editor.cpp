/*
 * Implements the shared editor dialog. The constructor wires the about entry and a fixed-pitch
 * status field; the derived constructor's FinishOpening applies the remembered place and turns on
 * tracking, after which each move or resize writes the rectangle into the record. Escape, reject
 * and the close box all go through CloseByUser, which runs the one-time CloseAction and schedules
 * deletion.
 */
#include "plugin_common/ui/plugin_editor.h"

#include "plugin_common/runtime/status_line.h"
#include "plugin_common/runtime/window_placement.h"
#include "plugin_common/ui/level_bar.h"
#include "plugin_common/ui/word_images.h"
#include "platform/qt/help_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace lumisett::plugin {

PluginEditor::PluginEditor(QWidget* owner, EditorSetup setup)
    : QDialog(owner), setup_(std::move(setup)) {
    setModal(false);
    setWindowTitle(setup_.title);
    setWindowIcon(setup_.icon);

    // The separator sits above the about entry in the context menu built from the window's
    // actions.
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    aboutAction_ = new QAction(setup_.aboutMenuItem, this);
    QObject::connect(aboutAction_, &QAction::triggered, this, [this] { OpenAbout(); });
    addAction(separator);
    addAction(aboutAction_);
    setContextMenuPolicy(Qt::ActionsContextMenu);

    statusLine_ = new QLineEdit(this);
    statusLine_->setReadOnly(true);
    statusLine_->setFocusPolicy(Qt::NoFocus);
    // Centring by blanks needs letters of one width, and room for the whole line.
    statusLine_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // In a fixed font any character has one width, so a run of zeros as long as the status line
    // measures the whole line; 12 pixels are added beyond it.
    const QString fullLine(static_cast<qsizetype>(kStatusLineWidth), QLatin1Char('0'));
    statusLine_->setMinimumWidth(statusLine_->fontMetrics().horizontalAdvance(fullLine) + 12);
}

void PluginEditor::FinishOpening() {
    if (setup_.record != nullptr) {
        if (const auto place = PlacementFromRecord(*setup_.record)) {
            // A remembered width of zero or less means only the position is used and the window
            // keeps the size its controls gave it.
            if (place->width > 0) {
                setGeometry(place->x, place->y, place->width, place->height);
            } else {
                move(place->x, place->y);
            }
        }
    }
    // Until here RecordPlacement ignores moves and resizes, so the setGeometry above and
    // construction do not rewrite the record.
    tracking_ = true;
}

void PluginEditor::AddLevelBar(LevelBar* bar) {
    levelBars_.push_back(bar);
}

void PluginEditor::ShowStatus(std::string_view statusText) {
    const std::string line = CenterStatusText(statusText);
    statusLine_->setText(QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size())));
    statusLine_->setCursorPosition(0); // show the line from its start, not scrolled to its end
}

void PluginEditor::CloseAction() {
    // A second call returns here, so timers and level bars are stopped and the window hidden only
    // once.
    if (!open_) {
        return;
    }
    open_ = false;
    tracking_ = false;
    StopOwnTimers();
    for (LevelBar* bar : levelBars_) {
        bar->Stop();
    }
    hide();
}

void PluginEditor::CloseByUser() {
    CloseAction();
    // Not deleted at once: we are inside one of the window's own event handlers.
    deleteLater();
}

void PluginEditor::OpenHelp() {
    platform::OpenHelpFile(this, setup_.helpFile);
}

void PluginEditor::OpenAbout() {
    auto* box = new QMessageBox(QMessageBox::NoIcon, setup_.aboutTitle, setup_.aboutText,
                                QMessageBox::Ok, this);
    // Opened with open() the box does not block, and it is freed once dismissed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIconPixmap(setup_.icon.pixmap(32, 32));
    box->open();
}

QPushButton* PluginEditor::MakeAboutButton() {
    QPushButton* about = MakeImageButton(this, QStringLiteral("About"));
    QObject::connect(about, &QPushButton::clicked, this, [this] { OpenAbout(); });
    return about;
}

void PluginEditor::RecordPlacement() {
    if (!tracking_ || setup_.record == nullptr) {
        return;
    }
    const QRect place = geometry();
    // The record takes left, top, right and bottom edges: a 300×200 window at (40, 50) is stored
    // as (40, 50, 340, 250).
    setup_.record->SetRectangle({place.left(), place.top(), place.left() + place.width(),
                                 place.top() + place.height()});
}

void PluginEditor::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    RecordPlacement();
}

void PluginEditor::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    RecordPlacement();
}

void PluginEditor::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_F1:
        OpenHelp();
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept(); // Enter must not press any button
        return;
    default:
        QDialog::keyPressEvent(event); // Escape ends in reject()
    }
}

void PluginEditor::closeEvent(QCloseEvent* event) {
    CloseByUser();
    event->accept();
}

void PluginEditor::reject() {
    // Overridden so that Escape runs the close action and deletes the window instead of only
    // hiding the dialog.
    CloseByUser();
}

} // namespace lumisett::plugin
