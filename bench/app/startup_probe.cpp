// The application as src/main.cpp starts it, with a watch for the first paint of
// the signed-in main window (the navigation shell around the protected pages).
#include "app/application.h"
#include "app/navigation/main_navigation.h"
#include "common/theme/app_theme.h"
#include "first_paint_probe.h"

#include <QApplication>
#include <QCoreApplication>

int main(int argc, char** argv)
{
    vantorel::bench::markStep("main");
    QApplication qtApplication(argc, argv);
    vantorel::bench::markStep("toolkit");
    QApplication::setApplicationName(QStringLiteral("Vantorel"));
    QApplication::setApplicationVersion(QStringLiteral(VANTOREL_VERSION));
    vantorel::common::applyAppTheme(qtApplication);

    vantorel::bench::watchFirstPaint(
        [](QWidget* window) {
            const auto* shell = window->findChild<vantorel::app::MainNavigation*>();
            return window->objectName() == QLatin1String("MainWindow") && shell && shell->isVisible();
        },
        qEnvironmentVariableIntValue("VANTOREL_PROBE_SETTLE_MS"));

    vantorel::app::Application application;
    application.start(QApplication::arguments().mid(1));
    return QApplication::exec();
}
