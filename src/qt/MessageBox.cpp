// Shows the program's message box and waits for it to close.
#include "qt/MessageBox.h"

#include <QEventLoop>
#include <QMessageBox>

namespace qt {

void showMessageBox(const QString &text, const QString &caption, app::MessageIcon icon)
{
    QMessageBox box(icon == app::MessageIcon::Warning ? QMessageBox::Warning : QMessageBox::Information, caption, text,
                    QMessageBox::Ok);
    box.setObjectName(QStringLiteral("KestruneMessageBox"));
    // Plain text: messages may carry text from language files.
    box.setTextFormat(Qt::PlainText);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // A box with no owner blocks no window: the main window stays usable
    // (Stop, the folder box) while it is shown.
    box.setWindowModality(Qt::NonModal);
    // The caller goes on once the box is closed, as after a modal one; the
    // wait handles events without holding back input to other windows. It
    // also ends when the program quits, which closes every window.
    QEventLoop untilClosed;
    QObject::connect(&box, &QDialog::finished, &untilClosed, &QEventLoop::quit);
    box.show();
    box.raise();
    box.activateWindow();
    untilClosed.exec();
}

} // namespace qt
