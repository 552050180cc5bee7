#pragma once
// The rows of the result list, as the Qt table view shows them.

#include "app/Form1Geometry.h"
#include "platform/FileIdentity.h"

#include <QAbstractTableModel>
#include <QBasicTimer>
#include <QFont>
#include <QString>
#include <QStyledItemDelegate>

#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

// The size text of a row in the user's locale: its decimal separator.
QString localeFileSizeText(std::uint64_t size);

// The rows of the result list: one per found file, in the order found, never
// sorted. A row keeps the exact bytes of its file's path; the File column
// shows them as text and carries the row's check box. The model's columns are
// those of app::ListColumn, in its order.
//
// Rows appended during a scan are handed to the view at most once per screen
// frame: a repaint per row would cost more than the scan itself on a large
// tree, and the user cannot see rows faster than the screen shows them. The
// row-access functions below always see every appended row.
class ResultListModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit ResultListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role) override;

    // Row access by index, for the commands that act on the rows.
    int count() const { return static_cast<int>(rows_.size()); }
    // `file` is the file as the scan listed it.
    void appendRow(platform::ListedFile file, std::uint64_t size, const QString &status, bool checked);
    // The row's file as the scan listed it: path and identities.
    const platform::ListedFile &listedFile(int row) const { return rows_[static_cast<std::size_t>(row)].file; }
    void setStatus(int row, const QString &status);
    bool isChecked(int row) const { return rows_[static_cast<std::size_t>(row)].checked; }
    void setChecked(int row, bool checked);
    void setAllChecked(bool checked);
    void clear();
    // Hands appended rows to the view now rather than at the next frame.
    void publishPendingRows();

    void setColumnCaption(app::ListColumn column, const QString &caption);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    // A row keeps the size rather than its text, and its status as the index
    // of its text among the few the list has met: a list of 100,000 rows
    // stays small. A deque grows without copying the rows or keeping spare
    // room for half of them.
    using StatusIndex = std::uint16_t;
    struct Row {
        platform::ListedFile file;
        std::uint64_t size = 0;
        StatusIndex status = 0;
        bool checked = false;
    };
    std::deque<Row> rows_;
    // The index of the status text, which joins the texts met so far when new.
    StatusIndex statusIndex(const QString &status);
    QString captions_[app::kListColumnCount];
    std::vector<QString> statuses_; // every status text rows have had since the list was emptied
    int published_ = 0;             // rows the view has been told of
    QBasicTimer publishTimer_;
};

// Paints the rows as the plain delegate does, with the File column's elided
// path kept per row. Eliding a long path lays out and shapes all of it, more
// than once, every time its cell is painted, and the list repaints once a
// frame while a scan adds rows; the path shortened to its cell is the same
// text, so the style is handed that and draws it as it would have. A cell
// whose width, font or path changed is shortened anew.
class ResultListDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    struct Elided {
        QString path;
        int cellWidth = 0;
        QFont font;
        QString shown;
    };
    // The rows painted last: about a screenful, so that scrolling through a
    // long list keeps no more than that.
    static constexpr std::size_t kKeptRows = 256;
    mutable std::unordered_map<int, Elided> elided_;
};
