#pragma once

#include <atomic>
#include <optional>
#include <variant>

#include <QDate>
#include <QDialog>
#include <QFutureWatcher>

#include "stats/MonthProportions.h"
#include "stats/RangeProportions.h"

class QComboBox;
class QDateEdit;
class QPrinter;
class QPushButton;
class PieChart;
class Prompts;
class RecordStore;

// "占比图表": month and range proportions of the records as a pie chart, and
// printing it. Only reads the database. The counting runs on a worker thread so
// the window stays responsive; a command asked for while another one counts
// waits and runs after it (only the latest such request is kept).
class StatisticsDialog : public QDialog {
    Q_OBJECT

public:
    StatisticsDialog(RecordStore& db, Prompts& prompts, QWidget* parent = nullptr);
    ~StatisticsDialog() override;

    // True while a command counts or waits to count.
    bool isCounting() const { return m_busy || m_pending.has_value(); }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct MonthRequest {
        double year;
        QString measure;
    };
    struct RangeRequest {
        QDate start;
        QDate end;
        QString measure;
    };
    using Request = std::variant<MonthRequest, RangeRequest>;
    struct Result {
        Request request;
        MonthProportions::Counts months;
        RangeProportions::Counts range;
    };
    enum class Row { Month, Range };

    void buildControls();
    void refillYears();
    void runMonthProportions();
    void runRangeProportions();
    void print();
    void printChart(QPrinter& printer) const;
    void request(const Request& request);
    void start(const Request& request);
    void finished();
    void setLastLeftRow(Row row);
    void layoutChart();

    RecordStore& m_db;
    Prompts& m_prompts;

    QComboBox* m_yearBox = nullptr;
    QComboBox* m_measureBox = nullptr;
    QPushButton* m_monthButton = nullptr;
    QPushButton* m_printButton = nullptr;
    QDateEdit* m_startDate = nullptr;
    QDateEdit* m_endDate = nullptr;
    QComboBox* m_rangeMeasureBox = nullptr;
    QPushButton* m_rangeButton = nullptr;
    PieChart* m_chart = nullptr;

    QFutureWatcher<Result> m_watcher;
    bool m_busy = false;  // a command counts; cleared only once its result is in
    std::optional<Request> m_pending;
    std::atomic_bool m_stop = false;
};
