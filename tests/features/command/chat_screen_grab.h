#pragma once

// Screenshots of the chat widgets' tests as the display shows them: under a
// virtual X display with VANTOREL_SCREENSHOT_DIR set, the window's area of the
// screen next to the widgets' own grab ("<name>-on-screen.png").

#include "support/widgets/widget_helpers.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

namespace vantorel::testing {

inline void shootWindow(QWidget* window, const QString& name)
{
    saveScreenshot(window, name);
    const QString folder = screenshotFolder();
    if (folder.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    QTest::qWait(50); // the display draws the last frame; nothing is asserted after it
    const QRect area = window->frameGeometry();
    QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .save(QDir(folder).filePath(name + QStringLiteral("-on-screen.png")));
}

} // namespace vantorel::testing
