#include "errorreport.h"

#include "system/applicationtitle.h"
#include "system/errors.h"

#include <QCoreApplication>
#include <QMessageBox>

void showErrorReport(const QString &message)
{
    QMessageBox box(QMessageBox::Critical,
                    applicationTitle(QCoreApplication::applicationFilePath()),
                    errorReportText(message), QMessageBox::Ok);
    // Messages quote paths and file contents, which must never be taken for markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
