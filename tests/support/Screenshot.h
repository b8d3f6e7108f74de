#pragma once

#include <QDir>
#include <QString>
#include <QWidget>

namespace testsupport {

// Saves a picture of widget as fileName into CCP_SHOT_DIR, only when that is set: pictures are
// for looking at, and a test run writes nothing outside its own folders.
inline void screenshot(QWidget* widget, const QString& fileName)
{
    const QString dir = qEnvironmentVariable("CCP_SHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    widget->grab().save(dir + QLatin1Char('/') + fileName);
}

}  // namespace testsupport
