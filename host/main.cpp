#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Korvane"));
    window.setCentralWidget(new QMdiArea(&window));
    window.resize(1280, 800);
    window.show();
    return app.exec();
}
