#include <QApplication>
#include <QMainWindow>
#include <QPalette>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("orvalta"));
    QApplication::setApplicationDisplayName(QStringLiteral("Orvalta"));
    QMainWindow window;
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor::fromRgbF(0.07f, 0.07f, 0.07f));
    window.setPalette(palette);
    window.resize(1024, 768);
    window.show();
    return QApplication::exec();
}
