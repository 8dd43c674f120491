#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Tandemic Software");
    QMainWindow window;
    window.setWindowTitle("Tandemic Software");
    window.resize(1024, 700);
    window.show();
    return QApplication::exec();
}
