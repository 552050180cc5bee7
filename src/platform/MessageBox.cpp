/*
 * Shows a modal Qt message box with a single OK button and returns once the user has dismissed it.
 */
#include "platform/MessageBox.h"

#include <QMessageBox>

namespace platform {

void showMessageBox(const QString &text, const QString &caption, MessageIcon icon)
{
    QMessageBox box(icon == MessageIcon::Warning ? QMessageBox::Warning : QMessageBox::Information, caption, text,
                    QMessageBox::Ok);
    box.setObjectName(QStringLiteral("KestruneMessageBox"));
    // Plain text: messages may carry text from language files.
    box.setTextFormat(Qt::PlainText);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.setWindowModality(Qt::ApplicationModal);
    // Shown before exec() blocks, so that raise() and activateWindow() have a visible window to
    // act on.
    box.show();
    box.raise();
    box.activateWindow();
    box.exec();
}

} // namespace platform
