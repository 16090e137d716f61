#include <QApplication>
#include <QLabel>

#include "framework/Bs_log.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    cLog::instance()->setFileName("log/internal.log");
    QLabel window(QStringLiteral("Karsolin"));
    window.setWindowTitle(QStringLiteral("Karsolin"));
    window.resize(480, 200);
    window.show();
    return app.exec();
}
