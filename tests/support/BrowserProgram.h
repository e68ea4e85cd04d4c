#pragma once

#include <QAbstractItemModelTester>
#include <QDateEdit>
#include <QLabel>
#include <QTableView>
#include <memory>

#include "ScriptedPrompts.h"
#include "TestDatabase.h"
#include "browser/RecordBrowser.h"
#include "browser/RecordListModel.h"
#include "browser/RecordReader.h"

// One program's record list as the window wires it, without the window: on a
// server database a connection of its own, as a colleague's program has; on
// the embedded file the fixture's store itself. checked: every change of the
// model is checked as it happens (the checks read rows, which a count of what
// the server sent must leave out).
struct BrowserProgram {
    explicit BrowserProgram(TestDatabase& data, bool checked = true)
    {
        if (checked)
            tester = std::make_unique<QAbstractItemModelTester>(&model,
                                                                QAbstractItemModelTester::FailureReportingMode::QtTest);
        view.model = &model;
        view.leftStatus = &left;
        view.rightStatus = &right;
        view.fromDate = &from;
        view.toDate = &to;
        if (data.engine() == TestDatabase::Engine::Server)
            QVERIFY(data.connect(own));
        else
            shared = &data.db();
        model.setDatabase(&store());
        list.setModel(&model);
        browser = std::make_unique<RecordBrowser>(store(), prompts, view);
    }
    RecordStore& store() { return shared ? *shared : own; }
    // What a whole read under the list's view gives, through source.
    QList<qint64> wholeRead(RecordStore& source, RecordReader::Summary* summary)
    {
        const ListStatement statement =
            ListStatements::build(browser->state(), from.date(), to.date(), source.dialect());
        QList<qint64> ids;
        *summary = RecordReader::read(source, statement, [&ids](QList<qint64>&& batch) { ids.append(batch); });
        return ids;
    }

    RecordStore own;
    RecordStore* shared = nullptr;
    RecordListModel model;
    std::unique_ptr<QAbstractItemModelTester> tester;
    QTableView list;
    QLabel left;
    QLabel right;
    QDateEdit from;
    QDateEdit to;
    ScriptedPrompts prompts;
    BrowserView view;
    std::unique_ptr<RecordBrowser> browser;
};
