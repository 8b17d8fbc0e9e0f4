/*
 * Sets up Qt and the theme, starts the application with the command-line arguments and runs the
 * event loop.
 */
#include "app/application.h"
#include "common/theme/app_theme.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication qtApplication(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vantorel"));
    QApplication::setApplicationVersion(QStringLiteral(VANTOREL_VERSION));
    vantorel::common::applyAppTheme(qtApplication);

    // Declared after qtApplication, so it is destroyed first, while Qt still exists.
    vantorel::app::Application application;
    application.start(QApplication::arguments().mid(1));
    return QApplication::exec();
}
