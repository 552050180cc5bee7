// TForm1, the main window: its controls, their wiring to the handlers, and the handlers' forwards to the window logic.
#include "qt/Unit1.h"

#include "app/Form1Geometry.h"
#include "qt/Application.h"
#include "qt/Desktop.h"
#include "qt/Unit1View.h"
// The generated form code names a parameter after the form, which shadows the
// global window reference.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include "ui_Unit1.h"
#pragma GCC diagnostic pop

#include "BuildConfig.h"

#include <QAccessible>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDropEvent>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include <memory>
#include <vector>

TForm1 *Form1 = nullptr;

namespace {

// Clicks on the header's picture and link, which are plain labels.
class ClickForwarder final : public QObject {
public:
    ClickForwarder(QObject *parent, std::function<void()> onClick)
        : QObject(parent)
        , onClick_(std::move(onClick))
    {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            onClick_();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onClick_;
};

// A file manager's drag of a folder or a file onto the folder box or the
// result list: the folder it names goes into the folder box, in place of its
// text. A drag of addresses none of which is local (a web page) is refused,
// rather than its addresses typed into the box; other drags (text onto the
// folder box) are left to the control.
class FolderDropForwarder final : public QObject {
public:
    FolderDropForwarder(QObject *parent, std::function<void(const platform::NativePath &)> onDrop)
        : QObject(parent)
        , onDrop_(std::move(onDrop))
    {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
            return QObject::eventFilter(watched, event);
        auto *drag = static_cast<QDropEvent *>(event);
        if (!drag->mimeData()->hasUrls())
            return QObject::eventFilter(watched, event);
        const std::optional<platform::NativePath> folder = qt::droppedFolder(*drag->mimeData());
        // Only the name is taken: a link or a copy, never a move, after which
        // the file manager might remove what was dragged.
        const Qt::DropActions offered = drag->possibleActions();
        const Qt::DropAction action = offered.testFlag(Qt::LinkAction)   ? Qt::LinkAction
                                      : offered.testFlag(Qt::CopyAction) ? Qt::CopyAction
                                                                         : Qt::IgnoreAction;
        if (!folder || action == Qt::IgnoreAction) {
            drag->ignore();
            return true;
        }
        drag->setDropAction(action);
        drag->accept();
        if (type == QEvent::Drop)
            onDrop_(*folder);
        return true;
    }

private:
    std::function<void(const platform::NativePath &)> onDrop_;
};

} // namespace

TForm1::TForm1(QWidget *parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::Form1>())
{
    ui->setupUi(this);
    setUpControls();
    view_ = std::make_unique<Form1View>(*this);
    logic_ = std::make_unique<app::Form1Logic>(*view_);
    connectHandlers();
    describeForAssistiveTechnology();
    Form1 = this;
    FormCreate();
}

TForm1::~TForm1()
{
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::setUpControls()
{
    Image1 = ui->Image1;
    Image2 = ui->Image2;
    Image3 = ui->Image3;
    Label1 = ui->Label1;
    Label2 = ui->Label2;
    Bevel1 = ui->Bevel1;
    PageControl1 = ui->PageControl1;
    TabSheet1 = ui->TabSheet1;
    TabSheet2 = ui->TabSheet2;
    TabSheet3 = ui->TabSheet3;
    Edit1 = ui->Edit1;
    Button1 = ui->Button1;
    btnScan = ui->btnScan;
    btnStop = ui->btnStop;
    btnDelete = ui->btnDelete;
    ListView1 = ui->ListView1;
    CheckBox1 = ui->CheckBox1;
    CheckBox2 = ui->CheckBox2;
    CheckBox3 = ui->CheckBox3;
    cbxNotifyOnNewVersion = ui->cbxNotifyOnNewVersion;
    cbLang = ui->cbLang;
    MainMenu1 = ui->MainMenu1;
    Menu1 = ui->Menu1;
    Help1 = ui->Help1;
    Exit1 = ui->Exit1;
    FollowusonFacebook1 = ui->FollowusonFacebook1;
    Visitourwebsite1 = ui->Visitourwebsite1;
    Checkforupdates1 = ui->Checkforupdates1;
    SelectAllItems1 = ui->SelectAllItems1;
    DeselectAllItems1 = ui->DeselectAllItems1;
    Showfileinformation1 = ui->Showfileinformation1;
    Opencontainingfolder1 = ui->Opencontainingfolder1;

    // The separator of the Help menu, between the web links and the update check.
    N2 = nullptr;
    for (QAction *action : Help1->actions()) {
        if (action->isSeparator()) {
            N2 = action;
            N2->setObjectName(QStringLiteral("N2"));
        }
    }

    // A fixed client area below the menu; no resizing, no maximise.
    centralWidget()->setFixedSize(app::kForm1ClientWidth, app::kForm1ClientHeight);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Kestrune v") + QLatin1String(buildconfig::kVersionMajorMinor));

    // The result list: a flat, unsorted report with a check box in every row.
    Rows = new ResultListModel(this);
    Rows->setObjectName(QStringLiteral("ListView1Rows"));
    ListView1->setModel(Rows);
    ListView1->setItemDelegate(new ResultListDelegate(ListView1));
    for (int column = 0; column < app::kListColumnCount; ++column)
        ListView1->setColumnWidth(column, app::kListColumnWidths[static_cast<std::size_t>(column)]);
    ListView1->horizontalHeader()->setSectionsClickable(false);
    ListView1->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ListView1->horizontalHeader()->setStretchLastSection(false);
    ListView1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ListView1->verticalHeader()->setDefaultSectionSize(ListView1->fontMetrics().height() + 4);
    ListView1->setTextElideMode(Qt::ElideRight);
    // Tab leaves the list for the next control; the arrows move between rows.
    ListView1->setTabKeyNavigation(false);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addAction(SelectAllItems1);
    PopupMenu1->addAction(DeselectAllItems1);
    N1 = PopupMenu1->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    PopupMenu1->addAction(Showfileinformation1);
    PopupMenu1->addAction(Opencontainingfolder1);

    // The tab bar's height, and the header band's pictures and link.
    PageControl1->setStyleSheet(QStringLiteral("QTabBar::tab { height: %1px; }").arg(app::kTabHeight));
    Label2->setTextFormat(Qt::PlainText);
    Label2->setText(QString::fromUtf8(buildconfig::kWebHost));
    // The link sizes itself to the host's name, as a label does by default.
    Label2->adjustSize();
    showPicture(Image1, QStringLiteral(":/images/banner.png"));
    showPicture(Image3, QStringLiteral(":/images/logo.png"));
    showPicture(Image2, QStringLiteral(":/images/follow.png"));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1);
    Timer1->start();
}

void TForm1::showPicture(QLabel *target, const QString &resource)
{
    const QPixmap picture(resource);
    if (!picture.isNull())
        target->setPixmap(picture);
}

void TForm1::connectHandlers()
{
    // Every handler runs guarded: an error it raises goes to the default
    // error handling instead of through Qt's frames.
    const auto guarded = [this](void (TForm1::*handler)()) {
        return [this, handler] { RunGuarded([this, handler] { (this->*handler)(); }); };
    };
    connect(Timer1, &QTimer::timeout, this, guarded(&TForm1::Timer1Timer));
    connect(Exit1, &QAction::triggered, this, guarded(&TForm1::Exit1Click));
    connect(btnScan, &QPushButton::clicked, this, guarded(&TForm1::btnScanClick));
    connect(btnStop, &QPushButton::clicked, this, guarded(&TForm1::btnStopClick));
    connect(btnDelete, &QPushButton::clicked, this, guarded(&TForm1::btnDeleteClick));
    connect(CheckBox1, &QCheckBox::toggled, this, guarded(&TForm1::CheckBox1Click));
    connect(CheckBox2, &QCheckBox::toggled, this, guarded(&TForm1::CheckBox2Click));
    connect(CheckBox3, &QCheckBox::toggled, this, guarded(&TForm1::CheckBox3Click));
    connect(cbxNotifyOnNewVersion, &QCheckBox::toggled, this, guarded(&TForm1::cbxNotifyOnNewVersionClick));
    // Only the user's pick counts as a change; selecting from code does not.
    connect(cbLang, &QComboBox::activated, this, guarded(&TForm1::cbLangChange));
    connect(Button1, &QPushButton::clicked, this, guarded(&TForm1::Button1Click));
    connect(ListView1, &QWidget::customContextMenuRequested, this, [this](const QPoint &where) {
        RunGuarded([this] { PopupMenu1Popup(); });
        PopupMenu1->popup(ListView1->viewport()->mapToGlobal(where));
    });
    connect(SelectAllItems1, &QAction::triggered, this, guarded(&TForm1::SelectAllItems1Click));
    connect(DeselectAllItems1, &QAction::triggered, this, guarded(&TForm1::DeselectAllItems1Click));
    connect(Showfileinformation1, &QAction::triggered, this, guarded(&TForm1::Showfileinformation1Click));
    connect(Opencontainingfolder1, &QAction::triggered, this, guarded(&TForm1::Opencontainingfolder1Click));
    connect(Visitourwebsite1, &QAction::triggered, this, guarded(&TForm1::Visitourwebsite1Click));
    connect(FollowusonFacebook1, &QAction::triggered, this, guarded(&TForm1::FollowusonFacebook1Click));
    connect(Checkforupdates1, &QAction::triggered, this, guarded(&TForm1::Checkforupdates1Click));
    Label2->installEventFilter(new ClickForwarder(Label2, guarded(&TForm1::Label2Click)));
    Image2->installEventFilter(new ClickForwarder(Image2, guarded(&TForm1::Image2Click)));

    auto *drops = new FolderDropForwarder(this, [this](const platform::NativePath &folder) {
        RunGuarded([this, &folder] { showFolderInFolderBox(folder); });
    });
    Edit1->installEventFilter(drops);
    // A list takes drags on its viewport, the part that shows the rows.
    ListView1->viewport()->setAcceptDrops(true);
    ListView1->viewport()->installEventFilter(drops);
}

void TForm1::describeForAssistiveTechnology()
{
    // Screen readers and outside test clients find each control by the name it
    // has in the form description.
    for (QWidget *widget : findChildren<QWidget *>()) {
        if (!widget->objectName().isEmpty() && !widget->objectName().startsWith(QLatin1String("qt_")))
            widget->setAccessibleDescription(widget->objectName());
    }
    setAccessibleDescription(QStringLiteral("Form1"));
    Image1->setAccessibleName(QStringLiteral("Kestrune banner"));
    Image3->setAccessibleName(QStringLiteral("Kestrune logo"));
    Image2->setAccessibleName(Image2->toolTip());
    Edit1->setAccessibleName(QStringLiteral("Folder to scan"));
    ListView1->setAccessibleName(QStringLiteral("Found files"));
    cbLang->setAccessibleName(QStringLiteral("Language"));
    Label1->setBuddy(Edit1);
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // Closing only hides the window; it lives until the program ends, which
    // is after the running handler has returned to the event loop.
    logic_->FormClose();
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        emit Closed();
}

void TForm1::showFolderInFolderBox(const platform::NativePath &folder)
{
    logic_->showFolderInFolderBox(folder);
}

// The handlers: each forwards to the window logic.

void TForm1::FormCreate()
{
    logic_->FormCreate();
}

void TForm1::Timer1Timer()
{
    logic_->Timer1Timer();
}

void TForm1::Exit1Click()
{
    logic_->Exit1Click();
}

void TForm1::btnScanClick()
{
    logic_->btnScanClick();
}

void TForm1::btnStopClick()
{
    logic_->btnStopClick();
}

void TForm1::btnDeleteClick()
{
    logic_->btnDeleteClick();
}

void TForm1::CheckBox1Click()
{
    logic_->CheckBox1Click();
}

void TForm1::CheckBox2Click()
{
    logic_->CheckBox2Click();
}

void TForm1::CheckBox3Click()
{
    logic_->CheckBox3Click();
}

void TForm1::cbxNotifyOnNewVersionClick()
{
    logic_->cbxNotifyOnNewVersionClick();
}

void TForm1::cbLangChange()
{
    logic_->cbLangChange();
}
