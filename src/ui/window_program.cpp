/*
 * Makes the application, names it, and runs the window of the given build in the event loop until
 * it quits.
 */
#include "ui/window_program.h"

#include "ui/main_window.h"

#include <QApplication>
#include <QMessageBox>

#include <exception>

int RunWindowProgram(int argc, char** argv, const WindowBuild& build) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QuenBSL"));
    QApplication::setOrganizationName(QStringLiteral("Quenta Devices, Inc"));
    QApplication::setApplicationVersion(QStringLiteral(QUEN_VERSION));
    try {
        QtMessageBoxes boxes;
        WindowEnvironment environment;
        environment.boxes = &boxes;
        MainWindow window(build, QApplication::arguments(), environment);
        window.show();
        return QApplication::exec();
    } catch (const std::exception& error) {
        QMessageBox::critical(nullptr, QStringLiteral("QuenBSL"), QString::fromUtf8(error.what()));
        return 1;
    }
}
