#include <QItemSelectionModel>
#include <QStandardItemModel>
#include <QTest>

#include "browser/ListSelection.h"

// The selected rows and their ids, top to bottom and each once, from the
// selection's ranges.
class TestListSelection : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rowsOnceInOrder_data();
    void rowsOnceInOrder();
};

using Block = QList<int>;  // top, bottom, left column, right column

void TestListSelection::rowsOnceInOrder_data()
{
    QTest::addColumn<QList<Block>>("blocks");
    QTest::addColumn<QList<int>>("rows");

    QTest::newRow("nothing") << QList<Block>{} << QList<int>{};
    QTest::newRow("one row") << QList<Block>{{4, 4, 0, 2}} << QList<int>{4};
    QTest::newRow("picked bottom first") << QList<Block>{{7, 8, 0, 2}, {1, 1, 0, 2}, {4, 4, 0, 2}}
                                         << QList<int>{1, 4, 7, 8};
    // One row in two ranges: two cells of it selected apart.
    QTest::newRow("a row in two ranges") << QList<Block>{{3, 3, 0, 0}, {3, 3, 2, 2}} << QList<int>{3};
    QTest::newRow("overlapping") << QList<Block>{{2, 6, 1, 1}, {0, 3, 0, 0}, {5, 9, 2, 2}}
                                 << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    QTest::newRow("one inside another") << QList<Block>{{1, 8, 0, 0}, {3, 4, 2, 2}}
                                        << QList<int>{1, 2, 3, 4, 5, 6, 7, 8};
    QTest::newRow("touching") << QList<Block>{{5, 9, 0, 2}, {0, 4, 0, 2}}
                              << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
}

void TestListSelection::rowsOnceInOrder()
{
    QFETCH(QList<Block>, blocks);
    QFETCH(QList<int>, rows);

    QStandardItemModel model(10, 3);
    QItemSelectionModel selection(&model);
    QItemSelection picked;
    for (const Block& b : blocks)
        picked.append(QItemSelectionRange(model.index(b[0], b[2]), model.index(b[1], b[3])));
    // Selected as given, without the model merging anything first.
    selection.select(picked, QItemSelectionModel::Select);
    QCOMPARE(ListSelection::rows(&selection), rows);
    QVERIFY(ListSelection::rows(nullptr).isEmpty());

    // The same rows' ids, from the runs of rows; a list that has since become
    // shorter gives only the ids it still has.
    QList<qint64> ids;
    for (int row = 0; row < 10; ++row)
        ids << 1000 - 7 * row;
    QList<qint64> expected;
    QList<qint64> expectedShort;
    for (const int row : rows) {
        expected << ids.at(row);
        if (row < 4)
            expectedShort << ids.at(row);
    }
    const ListSelection::Spans spans = ListSelection::spans(&selection);
    QCOMPARE(ListSelection::idsOf(spans, ids), expected);
    QCOMPARE(ListSelection::idsOf(spans, ids.first(4)), expectedShort);
}

QTEST_GUILESS_MAIN(TestListSelection)
#include "tst_ListSelection.moc"
