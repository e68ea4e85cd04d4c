#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <QThreadPool>

#include "finding/QuickFindIndex.h"

class QLabel;
class QLineEdit;
class QTableView;

// The records a quick find lists: date, entity, inviter, applicant, telephone
// number and interviewer, newest first.
class QuickFindModel final : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void setHits(const QList<QuickFindIndex::Hit>& hits);
    // Telephone numbers shown masked, as the record list shows them.
    void setMaskedNumbers(bool masked);
    qint64 idAt(int row) const { return row >= 0 && row < m_hits.size() ? m_hits.at(row).id : 0; }

private:
    QList<QuickFindIndex::Hit> m_hits;
    bool m_masked = false;
};

// "快速查找" (Ctrl+K): a box that answers as the user types, from the quick-find
// index, on a worker; only the answer to the latest text is shown. Return or a
// double click on a result hands its record on (activated).
class QuickFindWindow final : public QDialog
{
    Q_OBJECT
public:
    static constexpr int firstScreen = 50;

    explicit QuickFindWindow(QuickFindIndex& index, QWidget* parent = nullptr);
    ~QuickFindWindow() override;

    QLineEdit* queryBox() const { return m_query; }
    QTableView* resultList() const { return m_list; }
    QLabel* statusLabel() const { return m_status; }
    QuickFindModel* results() { return &m_model; }
    // Answers shown so far; tests and benchmarks wait on it.
    int shownAnswers() const { return m_shownAnswers; }

    // From the index's build, on the UI thread.
    void showBuildProgress(qint64 done, qint64 total);
    void buildFinished();

Q_SIGNALS:
    void activated(qint64 id);
    void answerShown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ask();
    void answer(int generation, const QString& typed, const QuickFindIndex::Result& result);
    void activateRow(int row);

    QuickFindIndex& m_index;
    QuickFindModel m_model;
    QLineEdit* m_query = nullptr;
    QTableView* m_list = nullptr;
    QLabel* m_status = nullptr;
    QThreadPool m_worker;
    int m_generation = 0;
    int m_shownAnswers = 0;
    bool m_asking = false;     // a query is on the worker
    bool m_askAgain = false;   // the text changed meanwhile
};
