#include <QTest>
#include <atomic>
#include <thread>
#include <vector>

#include "common/BoundedQueue.h"

// The hand-over between the export's reading and the sheet's thread: order kept,
// never more held than the capacity, and neither side left waiting at the end.
class TestBoundedQueue : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyItemInOrderAcrossThreads();
    void giverWaitsWhileFull();
    void closeReleasesAWaitingGiver();
    void finishEndsTheTakerAfterTheLastItem();
};

void TestBoundedQueue::everyItemInOrderAcrossThreads()
{
    BoundedQueue<int> queue(3);
    constexpr int count = 10000;
    std::vector<int> taken;
    std::thread taker([&] {
        while (std::optional<int> item = queue.take())
            taken.push_back(*item);
    });
    for (int i = 0; i < count; ++i)
        QVERIFY(queue.put(i));
    queue.finish();
    taker.join();
    QCOMPARE(int(taken.size()), count);
    for (int i = 0; i < count; ++i)
        QCOMPARE(taken[size_t(i)], i);
}

void TestBoundedQueue::giverWaitsWhileFull()
{
    // A giver as fast as it can be gets exactly capacity items ahead of the
    // taker each time, never more: without the wait it would be through all of
    // them at once.
    constexpr int capacity = 2;
    constexpr int count = 20;
    BoundedQueue<int> queue(capacity);
    std::atomic_int given{0};
    // A failed check returns early: the giver is let go and waited for.
    struct Joined {
        BoundedQueue<int>& queue;
        std::thread thread;
        ~Joined()
        {
            queue.close();
            thread.join();
        }
    } giver{queue, std::thread([&] {
        for (int i = 0; i < count; ++i) {
            queue.put(i);
            given.fetch_add(1);
        }
        queue.finish();
    })};
    for (int taken = 0; taken < count; ++taken) {
        QTRY_COMPARE(given.load(), qMin(taken + capacity, count));
        QCOMPARE(queue.take(), std::optional<int>(taken));
    }
    QCOMPARE(queue.take(), std::nullopt);
}

void TestBoundedQueue::closeReleasesAWaitingGiver()
{
    BoundedQueue<int> queue(1);
    QVERIFY(queue.put(1));
    std::atomic_int result{-1};
    std::thread giver([&] { result.store(queue.put(2) ? 1 : 0); });
    queue.close();
    giver.join();
    QCOMPARE(result.load(), 0);
    // What was held is dropped, and a closed queue takes nothing more.
    QCOMPARE(queue.take(), std::nullopt);
    QVERIFY(!queue.put(3));
}

void TestBoundedQueue::finishEndsTheTakerAfterTheLastItem()
{
    BoundedQueue<int> queue(4);
    std::optional<int> first;
    std::optional<int> after;
    std::thread taker([&] {
        first = queue.take();
        after = queue.take();
    });
    QVERIFY(queue.put(7));
    queue.finish();
    taker.join();
    QCOMPARE(first, std::optional<int>(7));
    QCOMPARE(after, std::nullopt);
}

QTEST_GUILESS_MAIN(TestBoundedQueue)
#include "tst_BoundedQueue.moc"
