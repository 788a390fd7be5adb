/*
 * Draws word pictures at run time and builds buttons from them. ButtonFace and CaptionImage size a
 * transparent pixmap from the word's font metrics and paint onto it; MakeImageButton puts a face
 * on a push button, and AddChoiceButtons with ShowChoice turn a row of such buttons into a choice
 * whose checked button the caller sets.
 */
#include "plugin_common/ui/word_images.h"

#include <QBoxLayout>
#include <QFont>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>

namespace lumisett::plugin {
namespace {

// Only size and weight change, so the family is the application's default font.
QFont WordFont(int pointSize, bool bold) {
    QFont font;
    font.setPointSize(pointSize);
    font.setBold(bold);
    return font;
}

QPixmap BlankPixmap(QSize size) {
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

} // namespace

QPixmap ButtonFace(const QString& word) {
    const QFont font = WordFont(9, true);
    const QFontMetrics metrics(font);
    // The 16 extra pixels of width and 8 of height leave a margin between the plate's edge and the
    // word.
    const QSize size(metrics.horizontalAdvance(word) + 16, metrics.height() + 8);
    QPixmap pixmap = BlankPixmap(size);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient plate(0, 0, 0, size.height());
    plate.setColorAt(0.0, QColor(236, 236, 228));
    plate.setColorAt(1.0, QColor(188, 190, 180));
    painter.setPen(QColor(110, 112, 104));
    painter.setBrush(plate);
    // The half-pixel offset puts the one-pixel outline on pixel centres, so it stays crisp and
    // inside the pixmap.
    painter.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1.0, size.height() - 1.0), 3, 3);
    painter.setFont(font);
    painter.setPen(QColor(30, 34, 40));
    painter.drawText(pixmap.rect(), Qt::AlignCenter, word);
    return pixmap;
}

QPixmap CaptionImage(const QString& word) {
    const QFont font = WordFont(13, true);
    const QFontMetrics metrics(font);
    const QSize size(metrics.horizontalAdvance(word) + 8, metrics.height() + 4);
    QPixmap pixmap = BlankPixmap(size);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(QColor(150, 160, 170)); // a soft shadow lifts the word off the window
    // The shadow goes first, one pixel down and right, so the word drawn next covers all but its
    // edge.
    painter.drawText(pixmap.rect().translated(1, 1), Qt::AlignCenter, word);
    painter.setPen(QColor(20, 60, 120));
    painter.drawText(pixmap.rect(), Qt::AlignCenter, word);
    return pixmap;
}

QPushButton* MakeImageButton(QWidget* parent, const QString& word) {
    const QPixmap face = ButtonFace(word);
    auto* button = new QPushButton(parent);
    button->setIcon(QIcon(face));
    button->setIconSize(face.size());
    button->setAccessibleName(word);
    // The object name is the word itself, so a button can be found by its label.
    button->setObjectName(word);
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

void AddChoiceButtons(QWidget* parent, QBoxLayout* row, std::span<const QString> words,
                      std::span<QPushButton*> buttons, const std::function<void(int)>& choose) {
    // Only as many buttons are made as both spans allow; surplus slots in buttons are left
    // untouched.
    for (std::size_t i = 0; i < words.size() && i < buttons.size(); ++i) {
        QPushButton* button = MakeImageButton(parent, words[i]);
        button->setCheckable(true);
        buttons[i] = button;
        row->addWidget(button);
        // The index is captured by value, so each button reports its own position when clicked.
        const int index = static_cast<int>(i);
        QObject::connect(button, &QPushButton::clicked, parent, [choose, index] { choose(index); });
    }
}

void ShowChoice(std::span<QPushButton* const> buttons, int current) {
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        // A current of -1 or past the end leaves every button up.
        buttons[i]->setChecked(static_cast<int>(i) == current);
    }
}

} // namespace lumisett::plugin
