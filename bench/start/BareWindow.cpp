// The reference for the start figures: an empty main window of the program's start size, built
// with the same compiler and flags, so the ratio measures what the program adds to Qt's own start.

#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle("Bare window");
    window.resize(1343, 670);
    window.show();
    return QApplication::exec();
}
