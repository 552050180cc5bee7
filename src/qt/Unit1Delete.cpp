#include "qt/Unit1Delete.h"

#include "core/FileWipe.h"
#include "qt/Unit1.h"
#include "platform/FileOps.h"

#include <QCheckBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>

#include <optional>

namespace {

// The Delete command always asks the wipe for this, which gives four passes.
constexpr int kRequestedWipePasses = 3;

// What the commands that could change the result list looked like when a
// Delete run began; they are put back exactly so when it ends.
struct CommandStates {
    bool scanEnabled = false;
    bool deleteEnabled = false;
    Qt::ContextMenuPolicy listMenuPolicy = Qt::DefaultContextMenu;
};

std::optional<CommandStates> statesBeforeRun;

} // namespace

bool RemoveFile(const platform::ListedFile &listed)
{
    platform::ReachedFile reached = platform::reachListedFile(listed);
    if (reached.state != platform::ListedFileState::Reached)
        return reached.state == platform::ListedFileState::Gone;
    const platform::FileInFolder &target = reached.target;
    const int folder = target.folder.get();

    // A file that stays gets its permissions and DOS bits back.
    const platform::ClearedAttributes cleared = platform::clearAttributesAt(folder, target.name, target.file);
    if (Form1->CheckBox1->isChecked()) {
        if (WipeFileIn(folder, target.name, target.file, kRequestedWipePasses).setAside)
            return false; // still on disk, under a temporary name
    } else {
        platform::deleteFileAt(folder, target.name, target.file);
    }
    return platform::fileGoneAt(folder, target.name, target.file);
}

bool RemoveFile(const platform::NativePath &path)
{
    return RemoveFile(platform::ListedFile{path, {}, {}});
}

void TForm1::btnDeleteClick()
{
    // A click that reaches here from inside a running wipe's event handling
    // would work on the same rows twice.
    if (deleteRunning_ || Rows->count() == 0)
        return;
    setDeleteRunning(true);
    const auto endRun = qScopeGuard([this] { setDeleteRunning(false); });

    const int rowCount = Rows->count();
    for (int row = 0; row < rowCount && row < Rows->count(); ++row) {
        if (!Rows->isChecked(row))
            continue;
        const bool removed = RemoveFile(Rows->listedFile(row));
        if (row >= Rows->count())
            break;
        Rows->setStatus(row, removed ? SetLanguageVar(QStringLiteral("sMex2"), QStringLiteral("Deleted!"))
                                     : SetLanguageVar(QStringLiteral("sMex3"), QStringLiteral("Failed to delete...")));
    }
}

// A wipe handles waiting events while it runs, so the window stays usable.
// Scan, Delete and the list's context menu are made unavailable meanwhile:
// each could empty the list, or act on its rows a second time, under the run.
void TForm1::setDeleteRunning(bool running)
{
    if (running == deleteRunning_)
        return;
    deleteRunning_ = running;
    if (running) {
        statesBeforeRun = CommandStates{btnScan->isEnabled(), btnDelete->isEnabled(), ListView1->contextMenuPolicy()};
        btnScan->setEnabled(false);
        btnDelete->setEnabled(false);
        ListView1->setContextMenuPolicy(Qt::NoContextMenu);
    } else if (statesBeforeRun) {
        btnScan->setEnabled(statesBeforeRun->scanEnabled);
        btnDelete->setEnabled(statesBeforeRun->deleteEnabled);
        ListView1->setContextMenuPolicy(statesBeforeRun->listMenuPolicy);
        statesBeforeRun.reset();
    }
}
