#include "mainform.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Start"));
    MainForm form;
    form.show();
    return app.exec(); // ends when MainForm, the only window, is closed
}
