#pragma once

#include <QDateEdit>
#include <QLabel>
#include <QTableView>
#include <memory>

#include "ScriptedPrompts.h"
#include "browser/ListStatement.h"
#include "browser/LiveRefresh.h"
#include "browser/RecordBrowser.h"
#include "browser/RecordListModel.h"
#include "browser/RecordReader.h"
#include "store/RecordChanges.h"
#include "store/RecordStore.h"

// One recruiter's list over the team database, wired as the window wires it:
// its own store, the browser, the live refresh, and the mark shown while the
// colleagues' notices are not heard. The list covers 2025.
struct LiveDesk {
    explicit LiveDesk(const QString& connection)
    {
        view.model = &model;
        view.leftStatus = &left;
        view.rightStatus = &right;
        view.fromDate = &from;
        view.toDate = &to;
        from.setDate(firstDay());
        to.setDate(lastDay());
        opened = db.openServer(connection);
        model.setDatabase(&db);
        list.setModel(&model);
        browser = std::make_unique<RecordBrowser>(db, prompts, view);
        RecordBrowser* shown = browser.get();
        QObject::connect(&db.changes(), &RecordChanges::listeningChanged, shown,
                         [shown](bool listening) { shown->setLiveInterrupted(!listening); });
        live = LiveRefresh::attach(*browser, list, db.changes());
        browser->refreshInBackground();
    }

    static QDate firstDay() { return QDate(2025, 1, 1); }
    static QDate lastDay() { return QDate(2025, 12, 31); }

    // The ids a whole new read through db shows under this list's view; {-1}
    // when the read failed.
    static QList<qint64> tableIds(RecordStore& db)
    {
        QList<qint64> ids;
        const RecordReader::Summary summary =
            RecordReader::read(db, ListStatements::build(ViewState(), firstDay(), lastDay(), db.dialect()),
                               [&ids](QList<qint64>&& batch) { ids.append(batch); });
        return summary.opened ? ids : QList<qint64>{-1};
    }

    // Lists what the table holds, and nothing says otherwise.
    bool isCurrent(const QList<qint64>& table) const
    {
        return !browser->isRefreshing() && !browser->isLiveMarked() && model.ids() == table &&
               !right.text().contains(RecordBrowser::liveInterruptedText());
    }
    bool isMarked() const { return right.text().endsWith(RecordBrowser::liveInterruptedText()); }

    RecordStore db;
    bool opened = false;
    RecordListModel model;
    QTableView list;
    QLabel left;
    QLabel right;
    QDateEdit from;
    QDateEdit to;
    ScriptedPrompts prompts;
    BrowserView view;
    std::unique_ptr<RecordBrowser> browser;
    LiveRefresh* live = nullptr;
};
