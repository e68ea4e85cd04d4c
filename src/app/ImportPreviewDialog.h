#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QStandardItemModel;
class QTableView;
struct ImportPreview;

// What an import would do, before it is applied: the summary line, the lines
// that would fail with their reasons, and the first records it would add or
// change, old and new value per field. "导入" accepts, "取消" and Escape reject.
class ImportPreviewDialog final : public QDialog {
    Q_OBJECT
public:
    explicit ImportPreviewDialog(const ImportPreview& preview, QWidget* parent = nullptr);

    QLabel* summary() const { return m_summary; }
    QLabel* failuresLabel() const { return m_failuresLabel; }
    QTableView* failures() const { return m_failures; }
    QLabel* changesLabel() const { return m_changesLabel; }
    QTableView* changes() const { return m_changes; }
    QPushButton* importButton() const { return m_import; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    QTableView* addTable(const QString& title, QStandardItemModel* model, const QString& objectName,
                         QLabel** label, int stretch);

    QLabel* m_summary = nullptr;
    QLabel* m_failuresLabel = nullptr;
    QTableView* m_failures = nullptr;
    QLabel* m_changesLabel = nullptr;
    QTableView* m_changes = nullptr;
    QPushButton* m_import = nullptr;
    QPushButton* m_cancel = nullptr;
};
