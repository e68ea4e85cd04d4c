/*
 * Shows two independent activities in one status bar widget: an import with its cancel button, and
 * a busy bar that appears only after a delay. Each activity shows or hides its own parts and then
 * calls updateVisibility, which hides the whole widget when neither bar is wanted.
 */
#include "app/StatusProgress.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <limits>

namespace {

// QProgressBar counts in int; a file of more lines is shown to scale.
int scaled(qint64 value, qint64 total)
{
    constexpr qint64 limit = std::numeric_limits<int>::max();
    // Multiplying before dividing keeps the fraction: 2147483647 of 4294967294 lines gives
    // 1073741823, half of the int range.
    return total <= limit ? int(value) : int(value * limit / total);
}

}  // namespace

StatusProgress::StatusProgress(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("statusProgress"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_importBar = new QProgressBar(this);
    m_importBar->setObjectName(QStringLiteral("importProgress"));
    m_importBar->setAccessibleName(QStringLiteral("导入进度"));
    m_importBar->setFixedWidth(160);
    m_cancelButton = new QPushButton(QStringLiteral("取消"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelImportButton"));
    m_cancelButton->setAccessibleName(QStringLiteral("取消导入"));
    m_busyBar = new QProgressBar(this);
    m_busyBar->setObjectName(QStringLiteral("busyIndicator"));
    m_busyBar->setAccessibleName(QStringLiteral("正在处理"));
    m_busyBar->setRange(0, 0);  // no known end: the bar moves to and fro
    m_busyBar->setTextVisible(false);
    m_busyBar->setFixedWidth(80);
    layout->addWidget(m_importBar);
    layout->addWidget(m_cancelButton);
    layout->addWidget(m_busyBar);
    m_importBar->hide();
    m_cancelButton->hide();
    m_busyBar->hide();
    hide();

    m_busyDelay.setSingleShot(true);
    m_busyDelay.setInterval(busyDelayMs);
    connect(&m_busyDelay, &QTimer::timeout, this, [this] {
        m_busyBar->show();
        updateVisibility();
    });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] {
        // One click is enough; the import stops at the next line break.
        m_cancelButton->setEnabled(false);
        Q_EMIT cancelRequested();
    });
}

void StatusProgress::showImport(qint64 linesDone, qint64 linesTotal)
{
    // Only the first report of an import enables the button; later ones must not revive it after a
    // cancel click.
    if (m_importBar->isHidden()) {
        m_cancelButton->setEnabled(true);
        m_importBar->show();
        m_cancelButton->show();
    }
    // The total never falls below the lines done: 12 of 10 is shown as 12/12.
    const qint64 total = qMax(linesTotal, linesDone);
    m_importBar->setRange(0, scaled(total, total));
    m_importBar->setValue(scaled(linesDone, total));
    m_importBar->setFormat(QStringLiteral("%1/%2").arg(linesDone).arg(total));
    updateVisibility();
}

void StatusProgress::endImport()
{
    m_importBar->hide();
    m_cancelButton->hide();
    updateVisibility();
}

void StatusProgress::busyStarted()
{
    // A further start while waiting or showing changes nothing, so the delay counts from the first
    // one.
    if (m_busyBar->isHidden() && !m_busyDelay.isActive())
        m_busyDelay.start();
}

void StatusProgress::busyEnded()
{
    // Stopping the timer keeps work that ends within the delay from showing a late bar. Starts are
    // not counted: one end clears them all.
    m_busyDelay.stop();
    m_busyBar->hide();
    updateVisibility();
}

void StatusProgress::updateVisibility()
{
    // isHidden is asked, not isVisible: children of a hidden widget are never visible, so this
    // widget could not show itself again.
    setVisible(!m_importBar->isHidden() || !m_busyBar->isHidden());
}
