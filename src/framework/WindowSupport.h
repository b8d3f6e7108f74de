#pragma once

#include <QWidget>

class QKeyEvent;
class QShowEvent;

// Small window habits shared by the framework's screens.
namespace framework {

// Face colour background, "MS Sans Serif" 8 point in textColor, client area w x h.
void applyScreenLook(QWidget* window, const QColor& textColor, int width, int height);

// Centres window on the screen it is on (or the primary one).
void centreOnScreen(QWidget* window);
// Centres window the first time the program (not the system) shows it, unless it is maximised;
// placed remembers that it was.
void centreOnFirstShow(QWidget* window, const QShowEvent* event, bool& placed);

// Esc alone is no command of the framework's screens: it is ignored, so it goes on to the
// parent. Returns true when event was that key.
bool passOnPlainEscape(QKeyEvent* event);

// Takes the focus away from window's focused control, which commits its pending edit.
// Returns false when the control kept the focus (it refused the text).
bool releaseFocus(QWidget* window);

}  // namespace framework
