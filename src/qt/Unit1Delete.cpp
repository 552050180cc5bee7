// TForm1's Delete command: the result list's rows handed to the delete run, and the commands held while it runs.

#include "qt/Unit1.h"

#include "core/DeleteRun.h"
#include "qt/FrequentPump.h"

#include <QCheckBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>

namespace {

// The result list as the delete run sees it. An outcome becomes the row's
// status in the language of that moment.
class ListRowsForDelete final : public DeleteRows {
public:
    ListRowsForDelete(TForm1 &form, platform::FrequentPump &pump)
        : form_(form)
        , pump_(pump)
    {}

    int count() const override { return form_.Rows->count(); }
    bool isChecked(int row) const override { return form_.Rows->isChecked(row); }
    platform::ListedFile listedFile(int row) const override { return form_.Rows->listedFile(row); }
    void setOutcome(int row, DeleteOutcome outcome) override
    {
        form_.Rows->setStatus(
            row, outcome == DeleteOutcome::Deleted
                     ? form_.SetLanguageVar(QStringLiteral("sMex2"), QStringLiteral("Deleted!"))
                     : form_.SetLanguageVar(QStringLiteral("sMex3"), QStringLiteral("Failed to delete...")));
        // A changed row asks the view for a repaint behind the pump's back.
        pump_.forget();
    }

private:
    TForm1 &form_;
    platform::FrequentPump &pump_;
};

} // namespace

void TForm1::btnDeleteClick()
{
    // A click that reaches here from inside a running wipe's event handling
    // would work on the same rows twice.
    if (deleteRunning_ || Rows->count() == 0)
        return;
    setDeleteRunning(true);
    const auto endRun = qScopeGuard([this] { setDeleteRunning(false); });

    // The wipe handles events before every block, hundreds of times a second,
    // so it uses the pump that is cheap while nothing is waiting.
    platform::FrequentPump pump;
    DeleteRunControls controls;
    controls.permanently = [this] { return CheckBox1->isChecked(); };
    controls.removal.stopRequested = [] { return bStop != 0; };
    controls.removal.pumpEvents = [&pump] { pump.pump(); };
    ListRowsForDelete rows(*this, pump);
    RunDelete(rows, controls);
}

// A wipe handles waiting events while it runs, so the window stays usable.
// Scan, Delete and the list's context menu are made unavailable meanwhile:
// each could empty the list, or act on its rows a second time, under the run.
// They are put back exactly as they were when the run began.
void TForm1::setDeleteRunning(bool running)
{
    if (running == deleteRunning_)
        return;
    deleteRunning_ = running;
    if (running) {
        statesBeforeRun_ = CommandStates{btnScan->isEnabled(), btnDelete->isEnabled(), ListView1->contextMenuPolicy()};
        btnScan->setEnabled(false);
        btnDelete->setEnabled(false);
        ListView1->setContextMenuPolicy(Qt::NoContextMenu);
    } else {
        btnScan->setEnabled(statesBeforeRun_.scanEnabled);
        btnDelete->setEnabled(statesBeforeRun_.deleteEnabled);
        ListView1->setContextMenuPolicy(statesBeforeRun_.listMenuPolicy);
    }
}
