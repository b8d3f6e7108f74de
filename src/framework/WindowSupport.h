#pragma once

#include <QWidget>

// Small window habits shared by the framework's screens.
namespace framework {

// Face colour background, "MS Sans Serif" 8 point in textColor, client area w x h.
void applyScreenLook(QWidget* window, const QColor& textColor, int width, int height);

// Centres window on the screen it is on (or the primary one).
void centreOnScreen(QWidget* window);

// Takes the focus away from window's focused control, which commits its pending edit.
// Returns false when the control kept the focus (it refused the text).
bool releaseFocus(QWidget* window);

}  // namespace framework
