// The Delete command's run over the rows of a result list.

#include "core/DeleteRun.h"

#include "core/FileRemoval.h"

namespace core {

void RunDelete(DeleteRows &rows, const DeleteRunControls &controls)
{
    // The count is taken once: rows appended meanwhile are not part of this
    // run. It is checked again at each row, as the list may shrink.
    const int rowCount = rows.count();
    for (int row = 0; row < rowCount && row < rows.count(); ++row) {
        if (!rows.isChecked(row))
            continue;
        const bool removed = RemoveFile(rows.listedFile(row), controls.permanently(), controls.removal);
        if (row >= rows.count())
            break;
        rows.setOutcome(row, removed ? DeleteOutcome::Deleted : DeleteOutcome::Failed);
    }
}

} // namespace core
