#pragma once

#include <QDialog>
#include <QThreadPool>

#include "stats/BarChart.h"
#include "stats/Effectiveness.h"

class QComboBox;
class QDateEdit;
class QPushButton;
class QTableWidget;
class Prompts;
class QPrinter;
class RecordStore;

// "招聘效果": bookings, arrivals and tracked hires per person over a date range,
// as a sortable table with a total row and a bar chart of one rate. Counting runs
// on a worker; a result of a superseded request is dropped.
class EffectivenessDialog final : public QDialog {
    Q_OBJECT
public:
    EffectivenessDialog(RecordStore& db, Prompts& prompts, QWidget* parent = nullptr);
    ~EffectivenessDialog() override;

    QDateEdit* startDate() const { return m_start; }
    QDateEdit* endDate() const { return m_end; }
    QComboBox* groupingBox() const { return m_grouping; }
    QComboBox* rateBox() const { return m_rate; }
    QTableWidget* table() const { return m_table; }
    BarChart* chart() const { return m_chart; }
    QPushButton* printButton() const { return m_printButton; }
    QPushButton* exportButton() const { return m_exportButton; }
    // Counts finished and shown since the window opened.
    int shownCounts() const { return m_shownCounts; }

    void recount();
    void print();
    void exportTable();
    // Draws table and chart onto the page open on painter.
    void drawPage(QPainter& painter, const QRectF& page) const;

Q_SIGNALS:
    void counted();

private:
    void showTable(int generation, const Effectiveness::Table& table, Effectiveness::Grouping by);
    void fillTable();
    void fillChart();
    void sortBy(int column);
    Effectiveness::Grouping grouping() const;

    RecordStore& m_db;
    Prompts& m_prompts;
    QDateEdit* m_start = nullptr;
    QDateEdit* m_end = nullptr;
    QComboBox* m_grouping = nullptr;
    QComboBox* m_rate = nullptr;
    QPushButton* m_printButton = nullptr;
    QPushButton* m_exportButton = nullptr;
    QTableWidget* m_table = nullptr;
    BarChart* m_chart = nullptr;

    QThreadPool m_worker;
    int m_generation = 0;
    int m_shownCounts = 0;
    Effectiveness::Table m_data;
    Effectiveness::Grouping m_dataGrouping = Effectiveness::Grouping::Inviter;
    int m_sortColumn = Effectiveness::Name;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};
