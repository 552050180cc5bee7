#pragma once
// The Delete command's run over the rows of a result list.

#include "core/FileWipe.h"
#include "platform/FileIdentity.h"

#include <functional>

namespace core {

// How the removal of one row's file ended.
enum class DeleteOutcome { Deleted, Failed };

// The rows a Delete run works on. The run handles events while it wipes, so
// the rows may change under it: a row may be ticked or unticked, and the list
// may be emptied. Every call is made anew with the state of that moment.
class DeleteRows {
public:
    virtual ~DeleteRows() = default;
    virtual int count() const = 0;
    virtual bool isChecked(int row) const = 0;
    virtual platform::ListedFile listedFile(int row) const = 0;
    virtual void setOutcome(int row, DeleteOutcome outcome) = 0;
};

// What a Delete run asks of its caller beyond the rows: the permanent-delete
// choice, asked anew for every file (the user may change it during a wipe),
// and the stop test and event pump the removals pass on.
struct DeleteRunControls {
    std::function<bool()> permanently = [] { return false; };
    DeleteControls removal;
};

// Removes the file of every ticked row, in row order, and sets each such
// row's outcome. Rows added during the run are not visited; a row that no
// longer exists when its turn comes, or when its file has been dealt with,
// is neither acted on nor given an outcome.
void RunDelete(DeleteRows &rows, const DeleteRunControls &controls);

} // namespace core
