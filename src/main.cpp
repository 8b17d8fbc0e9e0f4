#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vantorel"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Vantorel"));
    window.setMinimumSize(600, 600);
    window.show();
    return app.exec();
}
