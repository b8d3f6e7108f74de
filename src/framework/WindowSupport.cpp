/*
 * Gives windows a common look, first position, Esc handling and a way to end a pending edit.
 */
#include "framework/WindowSupport.h"

#include "framework/ToolBand.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QScreen>
#include <QShowEvent>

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
    // The frame geometry includes the title bar and borders, and move() positions that frame, so
    // the whole window is centred and not just its client area.
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

void centreOnFirstShow(QWidget* window, const QShowEvent* event, bool& placed)
{
    if (placed || event->spontaneous())
        return;
    // Set even when the window is maximised, so restoring and showing it later does not move it.
    placed = true;
    if (!(window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        centreOnScreen(window);
}

bool passOnPlainEscape(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Escape || event->modifiers() != Qt::NoModifier)
        return false;
    event->ignore();
    return true;
}

bool releaseFocus(QWidget* window)
{
    QWidget* focus = window->focusWidget();
    // With no focused control there is nothing to commit, which counts as success.
    if (!focus || focus == window)
        return true;
    focus->clearFocus();
    return !focus->hasFocus();
}

}  // namespace framework
