// The least a program with a Qt Widgets window takes: an application object
// and one empty window the size of the control panel, shown until
// something ends the event loop (bench/run-peers loads bench_window_probe
// into it, which ends it once the window is exposed).
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.resize(800, 600);
    window.show();
    return app.exec();
}
