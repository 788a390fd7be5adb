#pragma once
// The small pictures of the editors, drawn here rather than shipped: button faces and caption
// images that show a word.

#include <QPixmap>
#include <QString>

#include <functional>
#include <span>

class QBoxLayout;
class QPushButton;
class QWidget;

namespace lumisett::plugin {

// A button face: the word in dark letters on a light, bevelled plate.
QPixmap ButtonFace(const QString& word);

// A caption: the word in bold, larger letters on a transparent ground.
QPixmap CaptionImage(const QString& word);

// A push button that shows `word` as its picture (the word is also its accessible name). It
// never becomes a default button, so Enter presses nothing.
QPushButton* MakeImageButton(QWidget* parent, const QString& word);

// A row of checkable image buttons, one per word, added to `row` and stored in `buttons` (as
// many as words); a click on button i calls choose(i). One of them stands for the current
// choice: ShowChoice puts exactly that one down, also after a click on it again.
void AddChoiceButtons(QWidget* parent, QBoxLayout* row, std::span<const QString> words,
                      std::span<QPushButton*> buttons, const std::function<void(int)>& choose);
void ShowChoice(std::span<QPushButton* const> buttons, int current);

} // namespace lumisett::plugin
