/*
 * Assembles a store, a main window and a workbench for a test and takes them apart again. open()
 * runs build(), then start(); waitIdle() then pumps events until the browser stops refreshing.
 * close() leaves the store alone, and build() calls it first, so a fixture can be opened again.
 */
#include "WindowFixture.h"

#include <QCoreApplication>
#include <QTest>

#include "app/MainWindow.h"
#include "app/Workbench.h"

WindowFixture::WindowFixture(TestDatabase::Engine engine) : WindowFixture(m_ownPrompts, engine) {}

// m_data is declared first, so it exists before the store pointer and the folder are taken from
// it.
WindowFixture::WindowFixture(Prompts& prompts, TestDatabase::Engine engine)
    : m_data(std::make_unique<TestDatabase>(engine)),
      m_store(&m_data->db()),
      m_prompts(&prompts),
      m_dataFolder(m_data->programDir())
{
}

WindowFixture::WindowFixture(RecordStore& store, Prompts& prompts, const QString& dataFolder)
    : m_store(&store), m_prompts(&prompts), m_dataFolder(dataFolder)
{
}

WindowFixture::~WindowFixture()
{
    close();
}

bool WindowFixture::open(bool show)
{
    if (!build())
        return false;
    start(show);
    return true;
}

bool WindowFixture::build()
{
    close();
    const StoreOpening::Opened opened = Workbench::openStore(*m_store, *m_prompts, m_dataFolder);
    if (!opened.ok)
        return false;
    m_window = std::make_unique<MainWindow>();
    m_workbench = std::make_unique<Workbench>(*m_store, opened, *m_window, *m_prompts, m_dataFolder);
    return true;
}

void WindowFixture::start(bool show)
{
    // As main() does: the first listing starts before the window shows.
    m_workbench->start();
    if (show)
        m_window->show();
}

bool WindowFixture::waitIdle(int timeoutMs)
{
    if (!m_workbench)
        return false;
    const bool idle = QTest::qWaitFor([this] { return !m_workbench->browser().isRefreshing(); }, timeoutMs);
    // Runs after a timeout too, but idle is already settled, so the result stays false.
    QCoreApplication::processEvents();
    return idle;
}

void WindowFixture::close()
{
    // The workbench was handed the window when built, so it goes first.
    m_workbench.reset();
    m_window.reset();
}

RecordBrowser& WindowFixture::browser()
{
    return m_workbench->browser();
}
