#include "framework/WindowSupport.h"

#include "framework/ToolBand.h"

#include <QGuiApplication>
#include <QPalette>
#include <QScreen>

namespace framework {

void applyScreenLook(QWidget* window, const QColor& textColor, int width, int height)
{
    window->setAutoFillBackground(true);
    QPalette pal = window->palette();
    pal.setColor(QPalette::Window, faceColor());
    pal.setColor(QPalette::WindowText, textColor);
    window->setPalette(pal);
    window->setFont(screenFont());
    window->resize(width, height);
}

void centreOnScreen(QWidget* window)
{
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

bool releaseFocus(QWidget* window)
{
    QWidget* focus = window->focusWidget();
    if (!focus || focus == window)
        return true;
    focus->clearFocus();
    return !focus->hasFocus();
}

}  // namespace framework
