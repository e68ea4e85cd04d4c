#pragma once

#include <QString>
#include <memory>

#include "ScriptedPrompts.h"
#include "TestDatabase.h"

class MainWindow;
class Prompts;
class RecordBrowser;
class RecordStore;
class Workbench;

// The program as main() puts it together, for the tests that drive its window:
// a test database (or a store and data folder of the test's own), prompts
// answered from a script, the store opened as at start, the main window and the
// workbench behind it. Records added before open() are listed by it.
class WindowFixture {
public:
    // A fresh test database of engine, prompts answered by prompts(), or by a
    // test's own.
    explicit WindowFixture(TestDatabase::Engine engine = TestDatabase::Engine::Embedded);
    explicit WindowFixture(Prompts& prompts, TestDatabase::Engine engine = TestDatabase::Engine::Embedded);
    // A store and data folder of the test's own: a team configuration, a file
    // that fails, a store already open. They outlive the fixture.
    WindowFixture(RecordStore& store, Prompts& prompts, const QString& dataFolder);
    // The workbench goes first, then the window, as in main(); the database last.
    ~WindowFixture();
    WindowFixture(const WindowFixture&) = delete;
    WindowFixture& operator=(const WindowFixture&) = delete;

    // As the program starts: opens the configured store, builds the window and
    // the workbench, shows the window (unless told not to) and starts the first
    // listing. False when the store did not open; the prompts were told why and
    // there is no window.
    bool open(bool show = true);
    // open() in two steps, for a test that looks at the window before its first
    // listing: the store opened, the window and the workbench built; then the start.
    bool build();
    void start(bool show = true);
    // Until no list refresh runs and what it queued has been delivered. False on
    // the timeout.
    bool waitIdle(int timeoutMs = 20000);
    // The workbench and the window go now; the store stays open.
    void close();

    bool isOpen() const { return bool(m_workbench); }
    // Only with a test database of the fixture's own.
    TestDatabase& data() { return *m_data; }
    // The fixture's own script; not the prompts a test passed in.
    ScriptedPrompts& prompts() { return m_ownPrompts; }
    RecordStore& store() { return *m_store; }
    const QString& dataFolder() const { return m_dataFolder; }
    // From open() on.
    MainWindow& window() { return *m_window; }
    Workbench& workbench() { return *m_workbench; }
    RecordBrowser& browser();

private:
    std::unique_ptr<TestDatabase> m_data;
    ScriptedPrompts m_ownPrompts;
    RecordStore* m_store = nullptr;
    Prompts* m_prompts = nullptr;
    QString m_dataFolder;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<Workbench> m_workbench;
};
