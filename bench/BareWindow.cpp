// The yardstick for the pill's costs: a bare Qt Widgets window of the pill's size, shown
// and left alone. bench/pill_idle.sh measures its idle cost beside the pill's and
// bench/startup.sh its time to map beside the program's. Runs until killed, or for the
// number of seconds given as its first argument.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.resize(220, 36);
    window.show();
    if (argc > 1) {
        const int seconds = QString::fromLocal8Bit(argv[1]).toInt();
        if (seconds > 0)
            QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    }
    std::printf("window shown\n");
    std::fflush(stdout);
    return app.exec();
}
