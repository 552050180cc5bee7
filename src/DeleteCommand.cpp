/*
 * Only records whether a delete is running; the click handler does nothing.
 */
#include "Unit1.h"

void TForm1::btnDeleteClick() {}

void TForm1::setDeleteRunning(bool running)
{
    deleteRunning_ = running;
}
