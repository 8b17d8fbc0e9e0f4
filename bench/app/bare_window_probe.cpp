// A bare Qt window of the application's size, built and watched as the application is.
#include "first_paint_probe.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv)
{
    vantorel::bench::markStep("main");
    QApplication qtApplication(argc, argv);
    vantorel::bench::markStep("toolkit");
    vantorel::bench::watchFirstPaint([](QWidget*) { return true; },
                                     qEnvironmentVariableIntValue("VANTOREL_PROBE_SETTLE_MS"));
    QMainWindow window;
    window.setCentralWidget(new QLabel(QStringLiteral("Vantorel")));
    window.resize(1280, 720);
    window.show();
    return QApplication::exec();
}
