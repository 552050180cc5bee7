// A program that carries the version note, for the update check's tests: once
// a line arrives on its standard input it asks the version query, at the
// address in KESTRUNE_VERSION_URL, and prints the result between brackets.

#include "qt/uFrmUpdate2.h"

#include <QApplication>
#include <QTimer>

#include <iostream>
#include <string>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    TFrmUpdate2 dialog;
    dialog.Timer1->stop();

    // The test deletes or replaces this program's file before it answers.
    std::cout << "ready" << std::endl;
    std::string line;
    std::getline(std::cin, line);
    std::cout << '[' << dialog.CheckForUpdates().toStdString() << ']' << std::endl;
    return 0;
}
