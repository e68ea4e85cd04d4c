// The editor's clash hint: its look-ups at the same sizes, and its index's memory.
// 快速查找 as the user starts it: Ctrl+K's entry on the window, the index built
// on its worker, then each keystroke timed from the key to its first screen of
// results shown; and the index's memory. At 100,000 records, and at 1,000,000
// with --million. Names are Chinese names made of common surnames (the
// polyphonic ones among them) and given-name characters, so nearly every
// applicant's name is distinct, as in a real file; 401 interviewers, each with
// a handful of interviews a day.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "BenchSupport.h"
#include "WindowFixture.h"
#include "app/MainWindow.h"
#include "app/Workbench.h"
#include "editing/BookingIndex.h"
#include "finding/QuickFindWindow.h"

namespace {

QString fillNames(int count)
{
    // 60 surnames, 120 given-name characters; one or two given characters.
    const QString surnames = QStringLiteral(
        "王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈姚卢姜崔钟谭陆汪范金石廖贾单解乐朴");
    const QString given = QStringLiteral(
        "伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超秀兰霞平刚桂英华玉萍红娥玲芬建国文辉力永健世广志义兴良海山仁波宁贵福生龙元全"
        "国胜学祥才发武新利清飞彬富顺信子杰涛昌成康星光天达安岩中茂进林有坚和彪博诚先敬震振壮会思群豪心邦承乐绍功松善厚庆磊民友裕河哲江超浩亮政谦亨奇固");
    return QStringLiteral(
               "with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
               "insert into main_qvzt_com (addtime, zt, yys, yps, tel, msr, yndg, bs, yngs) "
               "select '2024-' || substr('0' || (i % 12 + 1), -2) || '-' || substr('0' || (i % 28 + 1), -2), "
               "'主体' || (i % 7), '邀约' || (i % 5), "
               "substr('%2', (i * 7919) % %3 + 1, 1) || substr('%4', (i * 104729) % %5 + 1, 1) || "
               "case when i % 3 = 0 then '' else substr('%4', (i * 1299709) % %5 + 1, 1) end, "
               "'138' || substr('0000000' || i, -8), '面试' || (i % 401), '否', '', '否' from n")
        .arg(count)
        .arg(surnames)
        .arg(surnames.size())
        .arg(given)
        .arg(given.size());
}

void run(int count)
{
    WindowFixture program;
    if (!program.data().db().execute(fillNames(count))) {
        std::printf("BENCH quickfind FAILED: fill\n");
        return;
    }
    if (!program.open() || !program.waitIdle(600000)) {
        std::printf("BENCH quickfind FAILED: window\n");
        return;
    }
    // A first start tunes the new file in the background; a user meets quick
    // find on a settled file.
    while (!program.store().isSettled())
        QTest::qWait(20);
    QuickFindCommand& command = program.workbench().quickFind();
    malloc_trim(0);
    const long heapBefore = BenchSupport::heapInUseKilobytes();
    QElapsedTimer build;
    build.start();
    program.window().quickFindAction()->trigger();
    QuickFindWindow* findWindow = command.window();
    while (!command.index().isReady())
        QTest::qWait(5);
    const double buildMs = build.nsecsElapsed() / 1e6;
    QCoreApplication::processEvents();
    malloc_trim(0);
    const double indexMb = (BenchSupport::heapInUseKilobytes() - heapBefore) / 1024.0;

    // Each keystroke as typed, waited for before the next, in words people type.
    const char* typings[] = {"zhangwei", "zs", "dtf", "shan", "8000", "13800012", "xm", "wangxiaoming", "qqqq"};
    std::vector<double> keystrokes;
    int answered = 0;
    for (const char* typing : typings) {
        findWindow->queryBox()->clear();
        QTest::qWait(1);
        for (const char* c = typing; *c; ++c) {
            const int before = findWindow->shownAnswers();
            QElapsedTimer key;
            key.start();
            QTest::keyClick(findWindow->queryBox(), *c);
            while (findWindow->shownAnswers() == before)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            keystrokes.push_back(key.nsecsElapsed() / 1e6);
            if (qEnvironmentVariableIsSet("BENCH_VERBOSE"))
                std::printf("  %s[%c] %.1f ms\n", typing, *c, keystrokes.back());
            answered += findWindow->results()->rowCount();
        }
    }
    if (answered == 0) {
        std::printf("BENCH quickfind FAILED: no keystroke found anything\n");
        return;
    }
    std::sort(keystrokes.begin(), keystrokes.end());
    const char* size = count >= 1000000 ? "1m" : "100k";
    std::printf("BENCH quickfind_keystroke_%s value=%.1f ms worst of %zu keystrokes, median %.1f ms "
                "(goal: 50 ms at 1m)\n",
                size, keystrokes.back(), keystrokes.size(), keystrokes[keystrokes.size() / 2]);
    // The clash hint's look-up as the editor makes it on each change: one of
    // the filled interviewers on a filled day, with an applicant who has one.
    BookingIndex& bookings = program.workbench().bookingIndex();
    bookings.waitForWorker();
    QElapsedTimer lookups;
    lookups.start();
    int clashes = 0;
    constexpr int lookupCount = 200;
    for (int i = 0; i < lookupCount; ++i) {
        const BookingIndex::Clashes found = bookings.lookup(QStringLiteral("面试%1").arg(i % 401), QDate(2024, 1 + i % 12, 1 + i % 28),
                                                            QStringLiteral("王伟"), QStringLiteral("13800000001"));
        clashes += found.sameInterviewerTotal + int(found.sameApplicant.size());
    }
    if (clashes == 0)
        std::printf("BENCH booking FAILED: no look-up found a clash\n");
    else
        std::printf("BENCH booking_lookup_%s value=%.3f ms a look-up (%d clashes found), index %.1f MB "
                    "(goals at 1m: 1 ms, 10 MB)\n",
                    count >= 1000000 ? "1m" : "100k", lookups.nsecsElapsed() / 1e6 / lookupCount, clashes,
                    bookings.memoryBytes() / 1048576.0);
    std::printf("BENCH quickfind_memory_%s value=%.1f MB index (%.1f MB counted by the index), built in %.0f ms "
                "(goal: 30 MB at 1m)\n",
                size, indexMb, command.index().memoryBytes() / 1048576.0, buildMs);
}

}  // namespace

int main(int argc, char* argv[])
{
    return BenchSupport::runAtSizes(argc, argv, run);
}
