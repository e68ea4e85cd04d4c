#pragma once

// One user command's run of statements on the calling thread: a delete of the
// selected rows, the lines of an import. Another program may hold the embedded
// file's write lock; a statement waits for it at most
// RecordStore::lockWaitMilliseconds and then fails. Once one statement of the
// command has waited that long in vain, the command's later statements are
// still tried, each without waiting: each fails at once while the other program
// holds on, and goes through once it has let go. A hundred selected rows so
// wait once, not a hundred times. A command begun while another is alive on
// the same thread belongs to the outer one. The team's server bounds each
// statement by its answer deadline instead, which is as long.
class StoreCommand {
public:
    StoreCommand();
    ~StoreCommand();
    StoreCommand(const StoreCommand&) = delete;
    StoreCommand& operator=(const StoreCommand&) = delete;

    // Whether a statement of this thread's command waited the lock out.
    bool lockWaitedOut() const;

    // For an engine, about the calling thread: whether its statement may still
    // wait for the lock, and that one of them waited it out. Outside a command
    // every statement may wait.
    static bool mayWaitForLock();
    static void noteLockWaitedOut();

private:
    StoreCommand* outermost() const;

    StoreCommand* m_outer = nullptr;
    bool m_waitedOut = false;
};
