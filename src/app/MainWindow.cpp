#include "app/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDateEdit>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

#include "app/AppIcons.h"
#include "app/DropDownAccessible.h"
#include "app/RecordCellDelegate.h"
#include "app/StatusProgress.h"
#include "browser/ListStatement.h"
#include "browser/RecordListModel.h"
#include "browser/ViewState.h"
#include "common/DatePicker.h"
#include "common/ProductTexts.h"
#include "common/WindowFrame.h"
#include "common/Clock.h"

namespace {

// Outer size, frame included. buildRecordList takes its first list size from it: 1021 - 19 = 1002
// wide and 700 - 148 = 552 high, the same margins applyLayout uses.
constexpr int designWidth = 1021;
constexpr int designHeight = 700;

// Qt shows a tool button's caption as its tooltip when it has none of its own;
// the toolbar's buttons show no tooltip at all.
class NoToolTip final : public QObject {
public:
    using QObject::QObject;

protected:
    // Returning true ends the event's journey, so the button never gets to show its caption. Other
    // events pass through untouched.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        return event->type() == QEvent::ToolTip || QObject::eventFilter(watched, event);
    }
};

// The label belongs to parent and stays at place unless moved later, as applyLayout does with the
// title.
QLabel* transparentLabel(const QString& text, QWidget* parent, const QRect& place)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(place);
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(ProductTexts::title());
    setWindowIcon(AppIcons::programIcon());
    // Screen readers hear every drop-down list's chosen entry, as elsewhere on Linux.
    DropDownAccessible::install();
    WindowFrame::keepOuterSize(this, QSize(designWidth, designHeight));

    auto* canvas = new QWidget(this);
    canvas->setObjectName(QStringLiteral("canvas"));
    setCentralWidget(canvas);

    buildToolBar();
    // The toolbar is never added to the main window's toolbar area. As a plain child of the canvas
    // it keeps its fixed place and takes no space from the layout.
    m_toolBar->setParent(canvas);
    m_toolBar->setGeometry(0, 0, 688, 60);

    m_titleLabel = transparentLabel(QStringLiteral("Tarsin招聘系统"), canvas, QRect(701, 26, 280, 40));
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    QFont titleFont = m_titleLabel->font();
    // Tried in order, so the later names serve where the first fonts are not installed.
    titleFont.setFamilies({QStringLiteral("华文中宋"), QStringLiteral("STZhongsong"),
                           QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC")});
    titleFont.setPixelSize(32);
    m_titleLabel->setFont(titleFont);

    buildSearchRow(canvas);
    buildRecordList(canvas);
    buildStatusBar();
    buildTray();
    // Comes last because it uses the list, the title and both status labels, which the builders
    // above create.
    applyLayout();
}

MainWindow::~MainWindow() = default;

void MainWindow::buildToolBar()
{
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("toolBar"));
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setIconSize(QSize(32, 32));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);

    struct Button {
        int index;
        const char* caption;
        const char* themeIcon;
        QColor colour;
        const char* glyph;
        QKeySequence shortcut;
    };
    const Button buttons[] = {
        {AddButton, "添加新招聘", "contact-new", QColor(46, 139, 87), "+", QKeySequence::New},
        {ChangeButton, "修改招聘信息", "document-properties", QColor(52, 101, 164), "改", {}},
        {ChartButton, "占比图表", "x-office-presentation", QColor(204, 120, 0), "图", {}},
        {ExchangeButton, "导入导出表格", "document-send", QColor(117, 80, 123), "表", {}},
        {DeleteButton, "删除招聘", "edit-delete", QColor(204, 0, 0), "删", {}},
        {StatusButton, "查看状态", "system-search", QColor(78, 154, 6), "查", {}},
        {BackupButton, "备份数据库", "document-save-as", QColor(85, 87, 83), "备", QKeySequence(Qt::CTRL | Qt::Key_B)},
    };

    m_exchangeMenu = new QMenu(QStringLiteral("导出导入"), this);
    m_exportViewAction = m_exchangeMenu->addAction(QStringLiteral("导出当前的信息"));
    m_exportSelectionAction = m_exchangeMenu->addAction(QStringLiteral("导出选中的信息"));
    m_exchangeMenu->addSeparator();
    m_importAction = m_exchangeMenu->addAction(QStringLiteral("导入CSV表格"));
    m_exchangeMenu->addSeparator();
    m_exportWorkbookAction = m_exchangeMenu->addAction(QStringLiteral("导出为Excel…"));
    m_importWorkbookAction = m_exchangeMenu->addAction(QStringLiteral("从Excel导入…"));
    m_previewImportAction = m_exchangeMenu->addAction(QStringLiteral("预览导入…"));
    m_undoImportAction = m_exchangeMenu->addAction(QStringLiteral("撤销上次导入"));
    m_undoImportAction->setEnabled(false);  // until an import of this run wrote something
    m_exchangeMenu->addSeparator();
    m_calendarAction = m_exchangeMenu->addAction(QStringLiteral("导出日历…"));

    m_statusMenu = new QMenu(QStringLiteral("查看状态"), this);
    for (int entry = 0; entry < StatusEntryCount; ++entry) {
        if (entry == Arrived || entry == Tracked)
            m_statusMenu->addSeparator();
        QAction* action = m_statusMenu->addAction(ViewModes::statusFilterText(entry));
        action->setCheckable(true);
        m_statusActions[size_t(entry)] = action;
    }
    m_statusMenu->addSeparator();
    m_daySheetAction = m_statusMenu->addAction(QStringLiteral("今日面试"));
    m_daySheetAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    // The shortcut lives on the menu's entry; the window takes it as its own.
    addAction(m_daySheetAction);
    m_quickFindAction = m_statusMenu->addAction(QStringLiteral("快速查找"));
    m_quickFindAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    addAction(m_quickFindAction);
    m_invitationTemplatesAction = m_statusMenu->addAction(QStringLiteral("邀约短信模板…"));
    m_privacyAction = m_statusMenu->addAction(QStringLiteral("个人信息保护"));
    m_privacyAction->setObjectName(QStringLiteral("privacyAction"));
    m_privacyAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    addAction(m_privacyAction);
    m_accessLogAction = m_statusMenu->addAction(QStringLiteral("访问记录"));
    m_accessLogAction->setObjectName(QStringLiteral("accessLogAction"));
    m_accessLogAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
    addAction(m_accessLogAction);
    m_recycleBinAction = m_statusMenu->addAction(QStringLiteral("回收站"));
    m_recycleBinAction->setObjectName(QStringLiteral("recycleBinAction"));
    m_recycleBinAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D));
    addAction(m_recycleBinAction);
    m_cleanExpiredAction = m_statusMenu->addAction(QStringLiteral("清理过期信息…"));
    m_cleanExpiredAction->setObjectName(QStringLiteral("cleanExpiredAction"));
    m_personDataAction = m_statusMenu->addAction(QStringLiteral("查找此人…"));
    m_personDataAction->setObjectName(QStringLiteral("personDataAction"));
    m_personDataAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K));
    addAction(m_personDataAction);

    auto* noToolTip = new NoToolTip(this);
    int nextIndex = 0;
    for (const Button& button : buttons) {
        // Separators stand at indexes 2 and 5.
        while (nextIndex < button.index) {
            m_toolBar->addSeparator();
            ++nextIndex;
        }
        auto* action = new QAction(
            AppIcons::themed(QString::fromLatin1(button.themeIcon), button.colour, QString::fromUtf8(button.glyph)),
            QString::fromUtf8(button.caption), this);
        action->setShortcut(button.shortcut);
        m_buttonActions[size_t(button.index)] = action;
        if (button.index == ExchangeButton || button.index == StatusButton) {
            // The whole button, not just an arrow, pops up the menu.
            action->setMenu(button.index == ExchangeButton ? m_exchangeMenu : m_statusMenu);
            m_toolBar->addAction(action);
            if (auto* tool = qobject_cast<QToolButton*>(m_toolBar->widgetForAction(action)))
                tool->setPopupMode(QToolButton::InstantPopup);
        } else {
            m_toolBar->addAction(action);
            const int index = button.index;
            connect(action, &QAction::triggered, this, [this, index] { triggerToolbarButton(index); });
        }
        if (QWidget* tool = m_toolBar->widgetForAction(action))
            tool->installEventFilter(noToolTip);
        ++nextIndex;
    }
}

void MainWindow::buildSearchRow(QWidget* canvas)
{
    auto* fieldLabel = transparentLabel(QStringLiteral("根据"), canvas, QRect(7, 72, 32, 16));
    m_fieldBox = new QComboBox(canvas);
    m_fieldBox->setObjectName(QStringLiteral("fieldBox"));
    m_fieldBox->setGeometry(39, 70, 81, 20);
    m_fieldBox->addItems(ListStatements::searchFieldNames());
    m_fieldBox->setCurrentIndex(-1);
    fieldLabel->setBuddy(m_fieldBox);

    m_searchText = new QLineEdit(canvas);
    m_searchText->setObjectName(QStringLiteral("searchText"));
    m_searchText->setGeometry(123, 70, 141, 20);
    m_searchText->setAccessibleName(QStringLiteral("搜索内容"));
    auto* findAction = new QAction(this);
    findAction->setShortcut(QKeySequence::Find);
    addAction(findAction);
    connect(findAction, &QAction::triggered, this, [this] {
        m_searchText->setFocus(Qt::ShortcutFocusReason);
        m_searchText->selectAll();
    });
    m_effectivenessAction = new QAction(this);
    m_effectivenessAction->setObjectName(QStringLiteral("effectivenessAction"));
    m_effectivenessAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    addAction(m_effectivenessAction);

    m_fieldSearchButton = new QPushButton(QStringLiteral("搜索"), canvas);
    m_fieldSearchButton->setObjectName(QStringLiteral("fieldSearchButton"));
    m_fieldSearchButton->setGeometry(270, 68, 40, 24);

    auto* fromLabel = transparentLabel(QStringLiteral("从"), canvas, QRect(332, 72, 20, 16));
    auto* toLabel = transparentLabel(QStringLiteral("到"), canvas, QRect(463, 72, 16, 16));
    const QDate today = Clock::today();
    m_fromDate = new DatePicker(today, canvas);
    m_fromDate->setObjectName(QStringLiteral("fromDate"));
    m_fromDate->setGeometry(350, 70, 110, 20);
    m_toDate = new DatePicker(today, canvas);
    m_toDate->setObjectName(QStringLiteral("toDate"));
    m_toDate->setGeometry(483, 70, 110, 20);
    for (QDateEdit* picker : {m_fromDate, m_toDate}) {
        picker->setCalendarPopup(true);
        picker->setDisplayFormat(QStringLiteral("yyyy/M/d"));
    }
    fromLabel->setBuddy(m_fromDate);
    toLabel->setBuddy(m_toDate);
    m_fromDate->setAccessibleName(QStringLiteral("起始日期"));
    m_toDate->setAccessibleName(QStringLiteral("结束日期"));

    m_dateSearchButton = new QPushButton(QStringLiteral("搜索"), canvas);
    m_dateSearchButton->setObjectName(QStringLiteral("dateSearchButton"));
    m_dateSearchButton->setGeometry(597, 68, 37, 24);
    m_dateSearchButton->setAccessibleName(QStringLiteral("按日期搜索"));
}

void MainWindow::buildRecordList(QWidget* canvas)
{
    m_model = new RecordListModel(this);
    m_recordList = new QTableView(canvas);
    m_recordList->setObjectName(QStringLiteral("recordList"));
    m_recordList->setAccessibleName(QStringLiteral("招聘信息列表"));
    m_recordList->setModel(m_model);
    m_recordList->setItemDelegate(new RecordCellDelegate(m_recordList));
    m_recordList->setGeometry(1, 96, designWidth - 19, designHeight - 148);
    m_recordList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_recordList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_recordList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_recordList->setWordWrap(false);
    // Tab leaves the list for the next input instead of walking its cells.
    m_recordList->setTabKeyNavigation(false);
    m_recordList->setAlternatingRowColors(true);
    m_recordList->verticalHeader()->hide();
    // Fixed row heights keep a list of 100,000 rows cheap to lay out.
    m_recordList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_recordList->verticalHeader()->setDefaultSectionSize(m_recordList->fontMetrics().height() + 6);
    QHeaderView* header = m_recordList->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    // The header asks of every column it paints whether all its rows are
    // selected, which Qt answers row by row: 0.1 s a paint with a million rows
    // selected. It shows no selection, so it gets one of its own that stays empty.
    header->setSelectionModel(new QItemSelectionModel(m_model, header));
    header->setStretchLastSection(false);
    for (int column = 0; column < RecordColumns::Count; ++column)
        m_recordList->setColumnWidth(column, RecordColumns::layouts[size_t(column)].width);
    m_recordList->setColumnHidden(RecordColumns::Id, true);
    connect(m_recordList, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { Q_EMIT recordActivated(index.row()); });

    // Keys that act on the listed records work while the list has the focus, so
    // Enter and Delete keep their usual meaning in the search row.
    auto* change = new QAction(m_recordList);
    change->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter), QKeySequence(Qt::Key_F2)});
    change->setShortcutContext(Qt::WidgetShortcut);
    m_recordList->addAction(change);
    connect(change, &QAction::triggered, this, [this] { triggerToolbarButton(ChangeButton); });
    auto* remove = new QAction(m_recordList);
    remove->setShortcut(QKeySequence::Delete);
    remove->setShortcutContext(Qt::WidgetShortcut);
    m_recordList->addAction(remove);
    connect(remove, &QAction::triggered, this, [this] { triggerToolbarButton(DeleteButton); });

    // Commands on the selected rows, from the right mouse button or the menu key.
    m_recordMenu = new QMenu(this);
    m_copyInvitationsAction = m_recordMenu->addAction(QStringLiteral("复制邀约短信"));
    m_copyInvitationsAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    addAction(m_copyInvitationsAction);
    m_historyAction = m_recordMenu->addAction(QStringLiteral("修改历史"));
    m_historyAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    addAction(m_historyAction);
    m_recordList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_recordList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_recordMenu->popup(m_recordList->viewport()->mapToGlobal(at)); });
}

void MainWindow::buildStatusBar()
{
    m_leftStatus = new QLabel(this);
    m_leftStatus->setObjectName(QStringLiteral("leftStatus"));
    m_rightStatus = new QLabel(QStringLiteral("Velmo Tarsin招聘系统 正式版"), this);
    m_rightStatus->setObjectName(QStringLiteral("rightStatus"));
    statusBar()->setSizeGripEnabled(false);
    statusBar()->addWidget(m_leftStatus);
    statusBar()->addWidget(m_rightStatus);
    // Shown only while an import or a long refresh runs.
    m_statusProgress = new StatusProgress(this);
    // Permanent widgets stand to the right of the two labels and are not covered by temporary
    // status messages.
    statusBar()->addPermanentWidget(m_statusProgress);
}

void MainWindow::buildTray()
{
    m_trayMenu = new QMenu(this);
    QAction* quit = m_trayMenu->addAction(QStringLiteral("退出软件"));
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit);
    m_trayMenu->addSeparator();
    m_trayDaySheetAction = m_trayMenu->addAction(QStringLiteral("今日面试"));
    m_trayRecycleBinAction = m_trayMenu->addAction(QStringLiteral("回收站"));
    m_trayRecycleBinAction->setObjectName(QStringLiteral("trayRecycleBinAction"));
    m_trayPersonDataAction = m_trayMenu->addAction(QStringLiteral("查找此人…"));
    m_trayPersonDataAction->setObjectName(QStringLiteral("trayPersonDataAction"));

    m_tray = new QSystemTrayIcon(AppIcons::programIcon(), this);
    m_tray->setToolTip(ProductTexts::title());
    m_tray->setContextMenu(m_trayMenu);
    connect(m_tray, &QSystemTrayIcon::activated, this, &MainWindow::onTrayActivated);
    m_trayAvailable = QSystemTrayIcon::isSystemTrayAvailable();
    m_tray->show();
}

// Returns null for an index out of range and for a separator, so callers have to check the result.
QToolButton* MainWindow::toolButton(int index) const
{
    if (index < 0 || index >= ButtonCount || !m_buttonActions[size_t(index)])
        return nullptr;
    return qobject_cast<QToolButton*>(m_toolBar->widgetForAction(m_buttonActions[size_t(index)]));
}

// Replaces an earlier command for the same button, and an empty function clears it. An index out
// of range is ignored. A command set for ExchangeButton or StatusButton is stored but never run,
// since triggerToolbarButton opens their menus instead.
void MainWindow::setToolbarCommand(int index, std::function<void()> command)
{
    if (index >= 0 && index < ButtonCount)
        m_commands[size_t(index)] = std::move(command);
}

void MainWindow::triggerToolbarButton(int index)
{
    if (index < 0 || index >= ButtonCount || !m_buttonActions[size_t(index)])
        return;
    // Sent even when the button has no command yet. Directly connected listeners finish before the
    // command starts.
    Q_EMIT toolbarButtonClicked(index);
    if (index == ExchangeButton)
        m_exchangeMenu->popup(QCursor::pos());
    else if (index == StatusButton)
        m_statusMenu->popup(QCursor::pos());
    else if (m_commands[size_t(index)])
        m_commands[size_t(index)]();
}

// Translates Qt's reasons into TrayEvent numbers, so handleTrayEvent can also be called without a
// real tray icon.
void MainWindow::onTrayActivated(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
        case QSystemTrayIcon::Trigger:
            handleTrayEvent(TrayLeftClick);
            break;
        case QSystemTrayIcon::DoubleClick:
            handleTrayEvent(TrayDoubleClick);
            break;
        case QSystemTrayIcon::Context:
            // The platform shows the context menu itself.
            break;
        // Other reasons, such as a middle click, do nothing.
        default:
            break;
    }
}

void MainWindow::handleTrayEvent(int kind)
{
    // onTrayActivated never sends this kind, so a second menu does not open over the platform's
    // own. It serves direct callers.
    if (kind == TrayContext) {
        m_trayMenu->popup(QCursor::pos());
        return;
    }
    if (kind != TrayLeftClick && kind != TrayDoubleClick)
        return;
    // Either kind of click toggles: a visible window is hidden, a hidden one comes back.
    if (isVisible()) {
        // Without a notification area a hidden window could never be reached again.
        if (m_trayAvailable)
            hide();
    } else {
        show();
        // Showing a window does not promise that it is in front or has the focus; these two calls
        // ask for both.
        raise();
        activateWindow();
    }
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    applyLayout();
}

// Derives sizes and positions afresh from the outer size, so repeated calls do not add up. At 1021
// by 700 the list becomes 1002 by 552, the title stands at x = 701, and the status parts are 271
// and 750 wide, together the full width.
void MainWindow::applyLayout()
{
    // The sizes below are given for the window with its frame.
    const QSize outer = frameGeometry().size();
    const int w = outer.width();
    const int h = outer.height();
    // The width beyond 785 goes to column Bs: a list of 1002 gives it 217, and at an outer width
    // of 804 or less it gets 0.
    const int listWidth = w - 19;
    m_recordList->resize(listWidth, h - 148);
    // Below 785 pixels of list the remark column has no room left.
    m_recordList->setColumnWidth(RecordColumns::Bs, qMax(0, listWidth - 785));
    // The title is 280 wide and starts 320 from the right edge, which leaves 40 pixels beside it.
    // Below 1000 it is hidden rather than moved further left.
    if (w >= 1000) {
        m_titleLabel->move(w - 320, m_titleLabel->y());
        m_titleLabel->show();
    } else {
        m_titleLabel->hide();
    }
    // Kept from going negative when the window is narrower than the right part's fixed 750.
    m_leftStatus->setFixedWidth(qMax(0, w - 750));
    m_rightStatus->setFixedWidth(750);
}
