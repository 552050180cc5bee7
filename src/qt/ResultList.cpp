// The rows of the result list, and their size text in the user's locale.

#include "qt/ResultList.h"

#include "core/FileSizeText.h"
#include "qt/PathText.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLocale>
#include <QStyle>
#include <QTimerEvent>

namespace {

// About one frame of a 60 Hz screen.
constexpr int kPublishIntervalMs = 16;

// The model's column of a list column.
constexpr int columnOf(app::ListColumn column)
{
    return static_cast<int>(column);
}

} // namespace

QString localeFileSizeText(std::uint64_t size)
{
    // The locale's separator may be more than one character; the first one
    // serves, as the row has always shown it.
    const QString point = QLocale().decimalPoint();
    const QString separator = point.isEmpty() ? QStringLiteral(".") : QString(point.front());
    return QString::fromStdString(core::FormatFileSize(size, separator.toStdString()));
}

ResultListModel::ResultListModel(QObject *parent)
    : QAbstractTableModel(parent)
    , captions_{QStringLiteral("File"), QStringLiteral("Size"), QStringLiteral("Status")}
{}

int ResultListModel::rowCount(const QModelIndex &parent) const
{
    // Counts the rows announced to the view, not those stored: rows_ may already be longer, and a
    // model may grow in the view's eyes only between beginInsertRows and endInsertRows. A valid
    // parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : published_;
}

int ResultListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : app::kListColumnCount;
}

QVariant ResultListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= published_)
        return {};
    const Row &row = rows_[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole || role == Qt::AccessibleTextRole) {
        switch (static_cast<app::ListColumn>(index.column())) {
        case app::ListColumn::File:
            return qt::displayText(row.file.path);
        case app::ListColumn::Size:
            return localeFileSizeText(row.size);
        case app::ListColumn::Status:
            return statuses_[row.status];
        }
        return {};
    }
    if (role == Qt::CheckStateRole && index.column() == columnOf(app::ListColumn::File))
        return row.checked ? Qt::Checked : Qt::Unchecked;
    return {};
}

bool ResultListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.column() != columnOf(app::ListColumn::File) || role != Qt::CheckStateRole ||
        index.row() >= published_)
        return false;
    setChecked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags ResultListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() == columnOf(app::ListColumn::File))
        result |= Qt::ItemIsUserCheckable;
    return result;
}

QVariant ResultListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < app::kListColumnCount)
        return captions_[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool ResultListModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= app::kListColumnCount)
        return false;
    setColumnCaption(static_cast<app::ListColumn>(section), value.toString());
    return true;
}

ResultListModel::StatusIndex ResultListModel::statusIndex(const QString &status)
{
    // The last text met first: a scan gives every row the same one, and a
    // Delete run one of two.
    for (std::size_t known = statuses_.size(); known-- > 0;) {
        if (statuses_[known] == status)
            return static_cast<StatusIndex>(known);
    }
    // Languages give each status a text of their own; the list keeps what it
    // meets, a few texts per language chosen.
    statuses_.push_back(status);
    return static_cast<StatusIndex>(statuses_.size() - 1);
}

void ResultListModel::appendRow(platform::ListedFile file, std::uint64_t size, const QString &status, bool checked)
{
    // A path made by appending a name often keeps room for twice its length.
    file.path.shrink_to_fit();
    rows_.push_back(Row{std::move(file), size, statusIndex(status), checked});
    if (!publishTimer_.isActive())
        publishTimer_.start(kPublishIntervalMs, this);
}

void ResultListModel::publishPendingRows()
{
    // QBasicTimer repeats until stopped; the next appended row starts it again.
    publishTimer_.stop();
    if (published_ == count())
        return;
    // The range is inclusive: with 100 rows published and 140 stored, it announces rows 100 to
    // 139. published_ must change between the begin and end calls, so that rowCount agrees with
    // what the view is told.
    beginInsertRows(QModelIndex(), published_, count() - 1);
    published_ = count();
    endInsertRows();
}

void ResultListModel::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == publishTimer_.timerId())
        publishPendingRows();
    else
        QAbstractTableModel::timerEvent(event);
}

void ResultListModel::setStatus(int row, const QString &status)
{
    rows_[static_cast<std::size_t>(row)].status = statusIndex(status);
    if (row >= published_)
        return;
    const QModelIndex cell = index(row, columnOf(app::ListColumn::Status));
    emit dataChanged(cell, cell, {Qt::DisplayRole});
}

void ResultListModel::setChecked(int row, bool checked)
{
    Row &target = rows_[static_cast<std::size_t>(row)];
    if (target.checked == checked)
        return;
    target.checked = checked;
    if (row >= published_)
        return;
    const QModelIndex cell = index(row, columnOf(app::ListColumn::File));
    emit dataChanged(cell, cell, {Qt::CheckStateRole});
}

void ResultListModel::setAllChecked(bool checked)
{
    if (rows_.empty())
        return;
    for (Row &row : rows_)
        row.checked = checked;
    if (published_ > 0)
        emit dataChanged(index(0, columnOf(app::ListColumn::File)),
                         index(published_ - 1, columnOf(app::ListColumn::File)), {Qt::CheckStateRole});
}

void ResultListModel::clear()
{
    beginResetModel();
    publishTimer_.stop();
    std::deque<Row>().swap(rows_);
    statuses_.clear();
    published_ = 0;
    endResetModel();
}

void ResultListModel::setColumnCaption(app::ListColumn column, const QString &caption)
{
    captions_[static_cast<std::size_t>(column)] = caption;
    emit headerDataChanged(Qt::Horizontal, columnOf(column), columnOf(column));
}

void ResultListDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // U+009C separates the length variants of a text, which QFontMetrics
    // treats apart from the style; such a path is left to the style.
    if (index.column() != columnOf(app::ListColumn::File) || option->textElideMode == Qt::ElideNone ||
        option->text.contains(QChar(0x9C)))
        return;
    const auto kept = elided_.find(index.row());
    if (kept != elided_.end() && kept->second.cellWidth == option->rect.width() && kept->second.font == option->font &&
        kept->second.path == option->text) {
        option->text = kept->second.shown;
        return;
    }
    // The width the style writes the text in: the cell less the check box,
    // and a margin on either side.
    const QWidget *widget = option->widget;
    const QStyle *style = widget != nullptr ? widget->style() : QApplication::style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const int width = style->subElementRect(QStyle::SE_ItemViewItemText, option, widget).width() - 2 * margin;
    const QFontMetrics metrics(option->font);
    QString shown = metrics.elidedText(option->text, option->textElideMode, width);
    // The style measures the shortened text once more; one that would not
    // fit by that measure (the ellipsis kerned wider) is left to the style.
    if (shown != option->text && metrics.horizontalAdvance(shown) > width)
        shown = option->text;
    if (elided_.size() >= kKeptRows)
        elided_.clear();
    elided_[index.row()] = Elided{option->text, option->rect.width(), option->font, shown};
    option->text = std::move(shown);
}
