/*
 * Shows the application-wide wait cursor while a WaitCursor object lives, and lets callers run
 * pending events during long work.
 */
#include "ui/WaitCursor.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

namespace ui {

WaitCursor::WaitCursor()
{
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

WaitCursor::~WaitCursor()
{
    QGuiApplication::restoreOverrideCursor();
}

void processEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace ui
