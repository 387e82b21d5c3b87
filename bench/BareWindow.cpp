// The yardstick for the pill's costs: a bare Qt Widgets window of the pill's size, shown
// and left alone. bench/pill_idle.sh measures its idle cost beside the pill's and
// bench/startup.sh its time to map beside the program's. Runs until killed, or for the
// number of seconds given as its first argument. With BARE_WINDOW_TEXT=1 the window holds
// one line of text in the pill's name font and is sized to it, as any window showing text
// is before it is mapped.
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    if (qEnvironmentVariableIntValue("BARE_WINDOW_TEXT") == 1) {
        auto* label = new QLabel(QStringLiteral("Write the weekly summary"), &window);
        QFont font = label->font();
        font.setPointSizeF(12.5 * 72.0 / 96.0);
        font.setWeight(QFont::Medium);
        label->setFont(font);
        label->adjustSize();
        label->move(20, (36 - label->height()) / 2);
        window.resize(label->width() + 40, 36);
    } else {
        window.resize(220, 36);
    }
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
