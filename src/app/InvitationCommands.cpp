#include "app/InvitationCommands.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QTableView>

#include "app/MainWindow.h"
#include "browser/ListSelection.h"
#include "browser/RecordListModel.h"
#include "common/ProductTexts.h"
#include "common/Prompts.h"
#include "editing/EditingCommands.h"
#include "editing/ValueListSource.h"
#include "outreach/InterviewReads.h"
#include "outreach/InvitationTemplateWindow.h"
#include "outreach/InvitationTexts.h"

InvitationCommands::InvitationCommands(RecordStore& store, Prompts& prompts, MainWindow& window,
                                       EditingCommands& editing)
    : m_store(store), m_prompts(prompts), m_window(window), m_editing(editing)
{
    m_worker.setMaxThreadCount(1);
}

InvitationCommands::~InvitationCommands()
{
    m_worker.waitForDone();
}

void InvitationCommands::copySelected()
{
    QTableView* list = m_window.recordList();
    RecordListModel* model = m_window.recordModel();
    QList<qint64> ids;
    for (const auto& span : ListSelection::spans(list->selectionModel())) {
        for (int row = span.first; row <= span.second; ++row)
            ids.append(model->idAt(row));
    }
    copy(ids);
}

void InvitationCommands::copy(const QList<qint64>& ids)
{
    if (ids.isEmpty()) {
        Q_EMIT copied(QString());
        return;
    }
    ValueListSource* lists = &m_editing.valueLists();
    RecordStore* store = &m_store;
    m_worker.start([this, lists, store, ids] {
        ValueListSource::ReadState state = ValueListSource::ReadState::Read;
        const InvitationTexts::Settings settings = InvitationTexts::parse(lists->read(InvitationTexts::listName(), &state));
        const InterviewReads::Read read = InterviewReads::byIds(*store, ids);
        QStringList texts;
        for (const InvitationTexts::Interview& interview : read.interviews)
            texts.append(InvitationTexts::fill(settings, interview));
        const bool ok = read.ok && state == ValueListSource::ReadState::Read;
        QMetaObject::invokeMethod(
            this, [this, texts, ok] { placeOnClipboard(texts, ok); }, Qt::QueuedConnection);
    });
}

void InvitationCommands::placeOnClipboard(const QStringList& texts, bool ok)
{
    if (!ok) {
        m_prompts.error(&m_window, ProductTexts::noticeTitle(), ProductTexts::operationFailed());
        Q_EMIT copied(QString());
        return;
    }
    QGuiApplication::clipboard()->setText(texts.join(QStringLiteral("\n\n")));
    QList<int> segments;
    for (const QString& text : texts)
        segments.append(InvitationTexts::smsSegments(text));
    const QString line = InvitationTexts::copiedText(segments);
    m_window.leftStatus()->setText(line);
    Q_EMIT copied(line);
}

void InvitationCommands::editTemplates()
{
    InvitationTemplateWindow window(m_editing.valueLists(), &m_window);
    if (m_readOnly)
        window.setReadOnly();
    connect(&window, &InvitationTemplateWindow::saved, this, [this, &window](bool written) {
        if (written)
            m_prompts.notice(&window, ProductTexts::noticeTitle(), QStringLiteral("保存成功！"));
        else
            m_prompts.error(&window, ProductTexts::noticeTitle(), QStringLiteral("保存失败！"));
    });
    window.exec();
}
