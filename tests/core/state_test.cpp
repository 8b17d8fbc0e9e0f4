/*
 * Checks the provider container: building on first read, rebuilding when something watched
 * changes, disposal, and values that arrive later from futures, streams and notifiers. Providers
 * at namespace scope count builds and disposals in probes, and several return their build number,
 * so a value tells which build made it. Tests finish pending work by hand through futureGate and
 * streamSinks. Those globals are shared by all tests and reset in init(), while built values live
 * in containers local to a test.
 */
#include "core/async/completion.h"
#include "core/state/state.h"

#include <qcoro/qcorotimer.h>

#include <QCoreApplication>
#include <QObject>
#include <QtTest>
#include <memory>
#include <stdexcept>

using namespace vantorel;
using namespace vantorel::state;
using async::Completion;

namespace {

// What the builders below record; reset before each test.
struct Probe {
    int builds = 0;
    int disposals = 0;
};
Probe plainProbe, autoProbe, dependentProbe, familyProbe, futureProbe, streamProbe, notifierProbe;

// Gates a test opens to finish a pending build.
std::unique_ptr<Completion<int>> futureGate;
// Holds one sink per started testStream(), in order, so index 1 belongs to the second build.
std::vector<StreamSink<int>> streamSinks;
int streamCancels = 0;

// init() resets the probes through this list. One left out would carry its counts into the next
// test.
Probe* allProbes[] = {&plainProbe, &autoProbe, &dependentProbe, &familyProbe,
                      &futureProbe, &streamProbe, &notifierProbe};

// The value is the build number: 1 from the first build and 2 from the next, even in another
// container, since the probe is global.
const Provider<int> plainProvider([](Ref& ref) {
    ref.onDispose([] { ++plainProbe.disposals; });
    return ++plainProbe.builds;
});

const auto autoProvider = Provider<int>::autoDispose([](Ref& ref) {
    ref.onDispose([] { ++autoProbe.disposals; });
    return ++autoProbe.builds;
});

// Starts at 1. Tests change it with setState, and invalidating it brings back this 1.
const StateProvider<int> countProvider([](Ref&) { return 1; });

// Depends on countProvider; reads autoProvider only when it is not watched.
const auto doubledProvider = Provider<int>::autoDispose([](Ref& ref) {
    ++dependentProbe.builds;
    ref.onDispose([] { ++dependentProbe.disposals; });
    // Multiplying by 0 ties autoProvider's lifetime to this provider while keeping its build
    // number out of the result: a count of 1 gives 2, and 5 gives 10.
    return ref.watch(countProvider) * 2 + ref.watch(autoProvider) * 0;
});

// Calling the family with an argument names one member. The probe counts builds over all members
// together.
const auto profileProvider = Provider<QString>::family<QString>([](Ref&, const QString& id) {
    ++familyProbe.builds;
    return QStringLiteral("profile of ") + id;
});

struct DayKey {
    QString calendar;
    qint64 day = 0;
    bool operator==(const DayKey&) const = default;
};
// Equal keys must hash alike, so this covers the same two fields as operator==. A field added to
// DayKey has to take part in both.
size_t qHash(const DayKey& k, size_t seed = 0) { return qHashMulti(seed, k.calendar, k.day); }

// Returns the build number, so two reads giving the same number came from the same member.
const auto dayProvider = Provider<int>::family<DayKey>([](Ref&, const DayKey&) { return ++familyProbe.builds; });
const auto tupleProvider = Provider<int>::family<std::tuple<QString, qint64>>(
    [](Ref&, const std::tuple<QString, qint64>&) { return ++familyProbe.builds; });

// Resolves when the test opens futureGate.
const auto gatedFutureProvider = FutureProvider<int>::autoDispose([](Ref& ref) -> QCoro::Task<int> {
    ++futureProbe.builds;
    ref.onDispose([] { ++futureProbe.disposals; });
    // The coroutine waits on its own copy, because tests replace futureGate while a build is
    // pending and the old object is then destroyed.
    const Completion<int> gate = *futureGate;
    co_return co_await gate;
});

enum Failure { ThrowsError, ThrowsStdException, ThrowsOther, ThrowsBeforeTask };

// Taking how by value puts a copy in the coroutine's frame, so it is still valid after the sleep
// even though the builder received a reference. The sleep makes the failure arrive after the
// builder has returned.
QCoro::Task<int> failLater(int how)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    if (how == ThrowsError)
        throw Error(QStringLiteral("저장에 실패했습니다"), QStringLiteral("save"));
    if (how == ThrowsStdException)
        throw std::runtime_error("disk full");
    // An int is not derived from std::exception, so handling just that class would miss it.
    throw 42;
}

// Not a coroutine itself, so ThrowsBeforeTask throws from the builder call.
const auto failingProvider = FutureProvider<int>::family<int>([](Ref&, const int& how) -> QCoro::Task<int> {
    if (how == ThrowsBeforeTask)
        throw Error(QStringLiteral("no session"), QStringLiteral("auth"));
    return failLater(how);
});

// The return type is spelled out because a lambda that does nothing but throw would otherwise be
// deduced to return void.
const auto throwingProvider = Provider<int>([](Ref&) -> int { throw std::runtime_error("bad config"); });

// Declared ahead so that cycleA's builder can name it. The builders run on a read, by which time
// both providers exist.
extern const Provider<int> cycleB;
const Provider<int> cycleA([](Ref& ref) { return ref.watch(cycleB) + 1; });
const Provider<int> cycleB([](Ref& ref) { return ref.watch(cycleA) + 1; });
// The throw from watching cycleA happens inside the coroutine, so it ends up in the task and not
// with the caller.
const auto cycleFuture = FutureProvider<int>([](Ref& ref) -> QCoro::Task<int> { co_return ref.watch(cycleA); });

Stream<int> testStream()
{
    return Stream<int>([](StreamSink<int> sink) {
        ++streamProbe.builds;
        streamSinks.push_back(sink);
        // The returned function is what stops the producer, so streamCancels counts how many
        // started streams were stopped.
        return [] { ++streamCancels; };
    });
}

const auto numbersProvider = StreamProvider<int>::autoDispose([](Ref&) { return testStream(); });

// A notifier that watches countProvider.
class CounterNotifier : public Notifier<int> {
public:
    // Gives 10 for a count of 1 and 20 for 2. Watching the count here means a change to it runs
    // build() again and replaces whatever the methods had set.
    int build() override
    {
        ++notifierProbe.builds;
        return ref().watch(countProvider) * 10;
    }
    void add(int n) { setState(state() + n); }
    void setTo(int n) { setState(n); }
};
const NotifierProvider<CounterNotifier> counterNotifierProvider;

class TodoNotifier : public AsyncNotifier<QStringList> {
public:
    // The family argument arrives here, so each owner has its own notifier object.
    explicit TodoNotifier(const QString& owner) : owner_(owner) {}
    QCoro::Task<QStringList> build() override
    {
        // Copied for the same reason as in gatedFutureProvider: the global gate may be replaced
        // during the wait.
        const Completion<int> gate = *futureGate;
        const int n = co_await gate;
        // A test makes the build fail by opening the gate with a negative number.
        if (n < 0)
            throw Error(QStringLiteral("목록을 불러오지 못했습니다"));
        co_return QStringList{owner_ + QString::number(n)};
    }
    void append(const QString& item)
    {
        // While the first build is still loading there is no list to extend, so appending starts
        // from an empty one.
        QStringList items = state().hasValue() ? state().value() : QStringList{};
        items << item;
        setState(AsyncValue<QStringList>::data(items));
    }

private:
    QString owner_;
};
const auto todoProvider = AsyncNotifierProvider<TodoNotifier>::family<QString>();

} // namespace

class StateTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and before each data row, so counts start at
    // zero every time.
    void init()
    {
        for (Probe* probe : allProbes)
            *probe = {};
        futureGate = std::make_unique<Completion<int>>();
        streamSinks.clear();
        streamCancels = 0;
    }

    void createdOnFirstReadAndKeptPerContainer()
    {
        ProviderContainer first;
        // Creating a container builds nothing; the first read does.
        QCOMPARE(plainProbe.builds, 0);
        QCOMPARE(first.read(plainProvider), 1);
        QCOMPARE(first.read(plainProvider), 1);
        // Disposal of unused values is left to the event loop, so running it once shows that this
        // provider is not affected.
        QCoreApplication::processEvents();
        QCOMPARE(first.read(plainProvider), 1); // not auto-dispose: stays unwatched

        ProviderContainer second;
        // The second container builds its own value. It is 2 because the build count is shared,
        // not because the first value was replaced.
        QCOMPARE(second.read(plainProvider), 2);
        QCOMPARE(plainProbe.disposals, 0);
    }

    void containerDisposesEverythingWhenDestroyed()
    {
        {
            ProviderContainer container;
            container.read(plainProvider);
            // With no owner object the watcher lasts until the container goes, which here is the
            // end of the block.
            container.watch(numbersProvider, nullptr, [](const AsyncValue<int>&) {});
        }
        QCOMPARE(plainProbe.disposals, 1);
        QCOMPARE(streamCancels, 1);
    }

    void invalidateRebuildsOnNextReadWhenUnwatched()
    {
        ProviderContainer container;
        container.read(plainProvider);
        container.invalidate(plainProvider);
        QCOMPARE(plainProbe.disposals, 1); // the old build ended at once
        QCOMPARE(plainProbe.builds, 1);
        // Nobody watches, so invalidating ends the old build but leaves the new one to this read.
        // refresh() below does both steps in one call and gives 3.
        QCOMPARE(container.read(plainProvider), 2);
        QCOMPARE(container.refresh(plainProvider), 3);
    }

    void invalidateRebuildsAndTellsWatchers()
    {
        ProviderContainer container;
        QObject owner;
        QList<int> seen;
        QCOMPARE(container.watch(plainProvider, &owner, [&](int v) { seen << v; }), 1);
        container.invalidate(plainProvider);
        // The first value, 1, was returned by watch() and not sent to the callback. The rebuild
        // happens inside invalidate() because there is a watcher.
        QCOMPARE(seen, QList<int>{2});
        QCOMPARE(plainProbe.builds, 2);
    }

    void dependentRebuildsWhenWatchedValueChanges()
    {
        ProviderContainer container;
        QObject owner;
        QList<int> seen;
        QCOMPARE(container.watch(doubledProvider, &owner, [&](int v) { seen << v; }), 2);

        container.setState(countProvider, 5);
        QCOMPARE(seen, QList<int>{10});
        // The first build is disposed when the change replaces it, although the provider is still
        // being watched.
        QCOMPARE(dependentProbe.disposals, 1);

        container.setState(countProvider, 5); // same value: nothing to tell
        QCOMPARE(seen, QList<int>{10});

        container.invalidate(countProvider); // back to its builder's 1
        QCOMPARE(seen, (QList<int>{10, 2}));
        // Three builds: the first, the one for 5 and the one after invalidating. Setting 5 again
        // caused none.
        QCOMPARE(dependentProbe.builds, 3);
    }

    void unwatchedDependentRebuildsOnlyWhenRead()
    {
        ProviderContainer container;
        const Provider<int> sum([](Ref& ref) {
            ++dependentProbe.builds;
            return ref.watch(countProvider) + 1;
        });
        QCOMPARE(container.read(sum), 2);
        container.setState(countProvider, 7);
        container.setState(countProvider, 8);
        QCOMPARE(dependentProbe.builds, 1);
        // Two changes cost one rebuild, made here with the latest count: 8 + 1 = 9. The 7 was
        // never used.
        QCOMPARE(container.read(sum), 9);
        QCOMPARE(dependentProbe.builds, 2);
    }

    void autoDisposeWhenLastWatcherGoes()
    {
        ProviderContainer container;
        auto first = std::make_unique<QObject>();
        auto second = std::make_unique<QObject>();
        container.watch(autoProvider, first.get(), [](int) {});
        container.watch(autoProvider, second.get(), [](int) {});

        first.reset();
        // Gives a wrongly scheduled disposal the chance to run; the second watcher must keep the
        // value.
        QCoreApplication::processEvents();
        QCOMPARE(autoProbe.disposals, 0);

        second.reset();
        QCOMPARE(autoProbe.disposals, 0); // deferred to the event loop
        QTRY_COMPARE(autoProbe.disposals, 1);
        // The old value is gone, so this read builds again and returns build number 2.
        QCOMPARE(container.read(autoProvider), 2);
    }

    void autoDisposeOfReadOnlyValueAndOfItsDependencies()
    {
        ProviderContainer container;
        container.read(autoProvider);
        // A read alone does not hold an auto-dispose value, so it goes once the event loop runs.
        QTRY_COMPARE(autoProbe.disposals, 1); // read, never watched

        {
            QObject owner;
            container.watch(doubledProvider, &owner, [](int) {});
            QCoreApplication::processEvents();
            QCOMPARE(autoProbe.disposals, 1); // kept by its dependent
        }
        // The dependent goes first. That removes the last user of autoProvider, whose second build
        // is then disposed in turn.
        QTRY_COMPARE(dependentProbe.disposals, 1);
        QTRY_COMPARE(autoProbe.disposals, 2);
    }

    void readThenWatchInOneTurnKeepsValue()
    {
        ProviderContainer container;
        QObject owner;
        container.read(autoProvider);
        // The watcher arrives before the event loop runs, so the disposal that the read left
        // pending must find the value in use and let it live.
        container.watch(autoProvider, &owner, [](int) {});
        QCoreApplication::processEvents();
        QCOMPARE(autoProbe.disposals, 0);
        QCOMPARE(autoProbe.builds, 1);
    }

    void keepAliveSurvivesUnwatching()
    {
        ProviderContainer container;
        const auto cached = Provider<int>::autoDispose([](Ref& ref) {
            // Called from inside the build, so it holds for this build and not for the provider in
            // general.
            ref.keepAlive();
            ref.onDispose([] { ++autoProbe.disposals; });
            return ++autoProbe.builds;
        });
        {
            QObject owner;
            container.watch(cached, &owner, [](int) {});
        }
        QCoreApplication::processEvents();
        // Still build number 1, so the value outlived its last watcher and a turn of the event
        // loop.
        QCOMPARE(container.read(cached), 1);
        QCOMPARE(autoProbe.disposals, 0);

        container.invalidate(cached); // the kept build ends; the next one decides anew
        QCOMPARE(autoProbe.disposals, 1);
    }

    void familyMemberPerArgument()
    {
        ProviderContainer container;
        QCOMPARE(container.read(profileProvider("a")), QStringLiteral("profile of a"));
        QCOMPARE(container.read(profileProvider("b")), QStringLiteral("profile of b"));
        QCOMPARE(container.read(profileProvider("a")), QStringLiteral("profile of a"));
        QCOMPARE(familyProbe.builds, 2);

        // Invalidating one member leaves the others alone: reading "b" keeps the count at 2, and
        // reading "a" raises it to 3.
        container.invalidate(profileProvider("a"));
        container.read(profileProvider("b"));
        QCOMPARE(familyProbe.builds, 2);
        container.read(profileProvider("a"));
        QCOMPARE(familyProbe.builds, 3);
    }

    void familyArgumentsCompareByValue()
    {
        ProviderContainer container;
        const int day = container.read(dayProvider({QStringLiteral("work"), 19000}));
        // This key is a separate object with equal fields, so finding the same member proves that
        // keys are compared by value.
        QCOMPARE(container.read(dayProvider({QStringLiteral("work"), 19000})), day);
        QVERIFY(container.read(dayProvider({QStringLiteral("work"), 19001})) != day);
        QVERIFY(container.read(dayProvider({QStringLiteral("home"), 19000})) != day);

        const int t = container.read(tupleProvider({QStringLiteral("x"), 1}));
        QCOMPARE(container.read(tupleProvider({QStringLiteral("x"), 1})), t);
        QVERIFY(container.read(tupleProvider({QStringLiteral("x"), 2})) != t);
    }

    void futureLoadsThenHoldsData()
    {
        ProviderContainer container;
        QObject owner;
        QList<AsyncValue<int>> seen;
        const auto first = container.watch(gatedFutureProvider, &owner, [&](const AsyncValue<int>& v) { seen << v; });
        QVERIFY(first.isLoading());
        QVERIFY(!first.hasValue());

        futureGate->setValue(7);
        // Opening the gate resumes the build and tells the watcher before setValue() returns, so
        // no event loop is needed. The loading state came from watch() itself and is not in the
        // list.
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].value(), 7);
        QVERIFY(!seen[0].isLoading());
        QCOMPARE(container.read(gatedFutureProvider).value(), 7);
    }

    void refreshKeepsPreviousValueAndDropsStaleResults()
    {
        ProviderContainer container;
        QObject owner;
        QList<AsyncValue<int>> seen;
        container.watch(gatedFutureProvider, &owner, [&](const AsyncValue<int>& v) { seen << v; });
        futureGate->setValue(1);

        Completion<int> superseded;
        // The global gets a copy, and the test keeps superseded so that it can finish the replaced
        // build later.
        futureGate = std::make_unique<Completion<int>>(superseded);
        container.refresh(gatedFutureProvider);
        QCOMPARE(seen.size(), 2);
        QVERIFY(seen[1].isLoading());
        // While reloading, the value still carries the 1 from the previous build, so a view can go
        // on showing it.
        QCOMPARE(seen[1].value(), 1);

        futureGate = std::make_unique<Completion<int>>();
        container.refresh(gatedFutureProvider);
        superseded.setValue(99); // the result of a build that was replaced
        // The third entry is the loading state of the second refresh. The 99 adds none, because
        // the build it belongs to has been replaced.
        QCOMPARE(seen.size(), 3);
        QVERIFY(container.read(gatedFutureProvider).isLoading());

        futureGate->setValue(2);
        QCOMPARE(seen.size(), 4);
        QCOMPARE(seen[3].value(), 2);
        QVERIFY(!seen[3].isLoading());
    }

    void dependentRebuiltOnDemandIsStillTold()
    {
        ProviderContainer container;
        // With a count of 10 this gives 11 and outer gives 10 + 11 = 21. Telling outer with a
        // stale inner would show 12 instead.
        const Provider<int> inner([](Ref& ref) { return ref.watch(countProvider) + 1; });
        // Watches countProvider and inner: rebuilding it first rebuilds inner on the way.
        const Provider<int> outer([&](Ref& ref) {
            ++dependentProbe.builds;
            return ref.watch(countProvider) + ref.watch(inner);
        });
        QObject owner;
        QList<int> outers, inners;
        container.watch(outer, &owner, [&](int v) { outers << v; });
        container.watch(inner, &owner, [&](int v) { inners << v; });

        container.setState(countProvider, 10);
        QCOMPARE(outers, QList<int>{21});
        QCOMPARE(inners, QList<int>{11});
        // One build at the start and one for the change, although both things outer watches have
        // changed.
        QCOMPARE(dependentProbe.builds, 2);
    }

    // A watcher of a changed value that reads what depends on it (a page
    // built on a sign-in reading the signed-in user's id) gets it from the new
    // value, whether the dependent was watched (and so rebuilt with the old
    // value since) or only read before; its own watchers are told once.
    void watcherOfAChangeReadsDependentsAfresh_data()
    {
        QTest::addColumn<bool>("dependentWatched");
        QTest::newRow("dependent watched") << true;
        QTest::newRow("dependent only read") << false;
    }
    void watcherOfAChangeReadsDependentsAfresh()
    {
        QFETCH(bool, dependentWatched);
        ProviderContainer container;
        // Ten times the count, so 20 and 30 show that each read was made from the new count and
        // not from the one before.
        const Provider<int> dependent([](Ref& ref) { return ref.watch(countProvider) * 10; });
        QObject owner;
        QList<int> dependentSeen, readByWatcher;
        if (dependentWatched)
            container.watch(dependent, &owner, [&](int v) { dependentSeen << v; });
        else
            QCOMPARE(container.read(dependent), 10);
        // The read happens inside the notification, while the container is still passing the
        // change on.
        container.watch(countProvider, &owner, [&](int) { readByWatcher << container.read(dependent); });

        container.setState(countProvider, 2);
        container.setState(countProvider, 3);
        QCOMPARE(readByWatcher, (QList<int>{20, 30}));
        // Each change is told once, even though the watcher's read may already have rebuilt the
        // dependent. Without a watcher nothing is collected.
        QCOMPARE(dependentSeen, dependentWatched ? (QList<int>{20, 30}) : QList<int>());
        QCOMPARE(container.read(dependent), 30);
    }

    void builderFailuresBecomeErrorValues_data()
    {
        QTest::addColumn<int>("how");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("code");
        QTest::newRow("system error") << int(ThrowsError) << QStringLiteral("저장에 실패했습니다") << QStringLiteral("save");
        // A standard exception has no code of its own, so it gets the general "exception" and
        // keeps its what() text as the message.
        QTest::newRow("std::exception") << int(ThrowsStdException) << QStringLiteral("disk full")
                                        << QStringLiteral("exception");
        QTest::newRow("not an exception class") << int(ThrowsOther) << QStringLiteral("Unknown error")
                                                << QStringLiteral("unknown");
        QTest::newRow("builder throws before its task") << int(ThrowsBeforeTask) << QStringLiteral("no session")
                                                        << QStringLiteral("auth");
    }
    void builderFailuresBecomeErrorValues()
    {
        QFETCH(int, how);
        QFETCH(QString, message);
        QFETCH(QString, code);
        ProviderContainer container;
        QObject owner;
        container.watch(failingProvider(how), &owner, [](const AsyncValue<int>&) {});
        // Three of the rows fail after a short sleep, so the error has to be waited for. The last
        // row fails within the watch call.
        QTRY_VERIFY(container.read(failingProvider(how)).hasError());
        const auto value = container.read(failingProvider(how));
        QCOMPARE(value.error()->message(), message);
        QCOMPARE(value.error()->code(), code);
        QVERIFY(!value.isLoading());
        QVERIFY(!value.hasValue());
    }

    void syncBuilderFailureThrowsOnRead()
    {
        ProviderContainer container;
        try {
            container.read(throwingProvider);
            QFAIL("read should throw");
        } catch (const Error& e) {
            // The builder threw std::runtime_error, but the reader catches Error with the same
            // message, so callers need to handle one type.
            QCOMPARE(e.message(), QStringLiteral("bad config"));
        }
    }

    void circularDependencyIsAnError()
    {
        ProviderContainer container;
        try {
            container.read(cycleA);
            QFAIL("read should throw");
        } catch (const Error& e) {
            QCOMPARE(e.code(), QStringLiteral("circular"));
        }
        // An asynchronous provider does not throw on read; the same circular error is found inside
        // the value.
        const auto value = container.read(cycleFuture);
        QVERIFY(value.hasError());
        QCOMPARE(value.error()->code(), QStringLiteral("circular"));
    }

    void resultAfterDisposalIsDropped()
    {
        ProviderContainer container;
        int calls = 0;
        {
            QObject owner;
            container.watch(gatedFutureProvider, &owner, [&](const AsyncValue<int>&) { ++calls; });
        }
        // The owner is gone, so the provider is disposed although its build still waits at the
        // gate.
        QTRY_COMPARE(futureProbe.disposals, 1);
        futureGate->setValue(3); // the pending build resumes on a disposed value
        QCOMPARE(calls, 0);
        // The late result is dropped and does not start another build either.
        QCOMPARE(futureProbe.builds, 1);
    }

    void resultAfterContainerIsGoneIsDropped()
    {
        auto container = std::make_unique<ProviderContainer>();
        container->watch(gatedFutureProvider, nullptr, [](const AsyncValue<int>&) {});
        // A second build, of a notifier this time, now waits at the same gate.
        container->read(todoProvider("me"));
        container.reset();
        // Destroying the container disposes at once, without waiting for the event loop.
        QCOMPARE(futureProbe.disposals, 1);
        futureGate->setValue(3); // both pending builds resume with nothing to write to
    }

    void streamDeliversValuesAndErrors()
    {
        ProviderContainer container;
        QObject owner;
        QList<AsyncValue<int>> seen;
        QVERIFY(container.watch(numbersProvider, &owner, [&](const AsyncValue<int>& v) { seen << v; }).isLoading());
        QCOMPARE(streamSinks.size(), size_t(1));

        // The sink delivers within the call, so the list can be checked straight after the three
        // pushes.
        streamSinks[0].add(1);
        streamSinks[0].addError(Error(QStringLiteral("연결이 끊어졌습니다"), QStringLiteral("realtime")));
        streamSinks[0].add(2);
        QCOMPARE(seen.size(), 3);
        QCOMPARE(seen[0].value(), 1);
        QVERIFY(seen[1].hasError());
        QCOMPARE(seen[1].error()->code(), QStringLiteral("realtime"));
        QCOMPARE(seen[1].value(), 1); // the last data stays with the error
        QCOMPARE(seen[2].value(), 2);
        QVERIFY(!seen[2].hasError());
    }

    // A stream that ends: onDone runs once, nothing is delivered after it, and
    // cancelling afterwards still stops the producer once.
    void streamCloseEndsDelivery()
    {
        int cancels = 0;
        // Kept outside the producer so the test can push after the stream has started. It is
        // filled during listen().
        std::optional<StreamSink<int>> kept;
        const Stream<int> stream([&](StreamSink<int> sink) {
            kept = sink;
            return std::function<void()>([&] { ++cancels; });
        });
        QList<int> values;
        int done = 0, errors = 0;
        StreamSubscription listening = stream.listen([&](const int& v) { values << v; }, [&](const Error&) { ++errors; },
                                                     [&] { ++done; });
        kept->add(1);
        kept->addError(Error(QStringLiteral("broke")));
        // The second close() and the value pushed after it must have no effect, so done stays at 1
        // and the 2 is not seen.
        kept->close();
        kept->close();
        kept->add(2);
        QCOMPARE(values, QList<int>{1});
        QCOMPARE(errors, 1);
        QCOMPARE(done, 1);
        QVERIFY(!kept->isActive());
        listening.cancel();
        listening.cancel();
        // The producer is stopped once, even though the stream had already closed and cancel() is
        // called twice.
        QCOMPARE(cancels, 1);
    }

    void streamValuePushedWhileStartingIsTheFirstValue()
    {
        ProviderContainer container;
        const auto ready = StreamProvider<int>([](Ref&) {
            return Stream<int>([](StreamSink<int> sink) {
                // Pushed before the producer has returned its cancel function, so the sink must
                // already work while the stream is starting.
                sink.add(5);
                // An empty function is allowed here: this stream has nothing to stop.
                return std::function<void()>{};
            });
        });
        QCOMPARE(container.read(ready).value(), 5);
    }

    void watcherDestroyedMidStreamGetsNothingMore()
    {
        ProviderContainer container;
        QObject stays;
        auto leaves = std::make_unique<QObject>();
        int staysCalls = 0, leavesCalls = 0;
        container.watch(numbersProvider, &stays, [&](const AsyncValue<int>&) { ++staysCalls; });
        container.watch(numbersProvider, leaves.get(), [&](const AsyncValue<int>&) { ++leavesCalls; });
        // Both watchers share one build, so this one sink feeds them both.
        streamSinks[0].add(1);
        leaves.reset();
        streamSinks[0].add(2);
        streamSinks[0].addError(Error(QStringLiteral("x")));
        QCOMPARE(leavesCalls, 1);
        // The remaining watcher gets 1, 2 and the error, which makes three calls; the other one
        // got the first value and no more.
        QCOMPARE(staysCalls, 3);
    }

    void streamCancelledWhenDisposedOrRebuilt()
    {
        ProviderContainer container;
        auto owner = std::make_unique<QObject>();
        container.watch(numbersProvider, owner.get(), [](const AsyncValue<int>&) {});
        streamSinks[0].add(1);

        container.invalidate(numbersProvider);
        QCOMPARE(streamCancels, 1);
        // The provider is watched, so it starts a new stream within invalidate(), after stopping
        // the old one.
        QCOMPARE(streamSinks.size(), size_t(2));
        QVERIFY(!streamSinks[0].isActive());
        const auto reloading = container.read(numbersProvider);
        QVERIFY(reloading.isLoading());
        // The new stream has sent nothing yet; the 1 is carried over from the stream it replaced.
        QCOMPARE(reloading.value(), 1);

        owner.reset();
        QTRY_COMPARE(streamCancels, 2);
        QVERIFY(!streamSinks[1].isActive());
    }

    void listenUntilSubscriptionEnds()
    {
        ProviderContainer container;
        QList<int> seen;
        {
            Subscription subscription = container.listen(countProvider, [&](int v) { seen << v; });
            container.setState(countProvider, 2);
            // Moving hands the listening over without a gap: the 3 still arrives, and the
            // listening ends when the moved-to object leaves the block, so 4 is not seen.
            Subscription moved = std::move(subscription);
            container.setState(countProvider, 3);
        }
        container.setState(countProvider, 4);
        QCOMPARE(seen, (QList<int>{2, 3}));

        auto orphan = std::make_unique<Subscription>(container.listen(countProvider, [](int) {}));
        {
            ProviderContainer other;
            // The assignment ends the first listening while its container still exists. The new
            // one is left behind when its container goes at the end of the block.
            orphan = std::make_unique<Subscription>(other.listen(countProvider, [](int) {}));
        }
        orphan->cancel(); // its container is gone
    }

    void throwingListenerDoesNotStopTheOthers()
    {
        ProviderContainer container;
        QObject owner;
        int later = 0;
        // Registered first, so its exception comes before the second watcher has been told.
        container.watch(countProvider, &owner, [](int) { throw std::runtime_error("view bug"); });
        container.watch(countProvider, &owner, [&](int) { ++later; });
        container.setState(countProvider, 9);
        QCOMPARE(later, 1);
    }

    void notifierMethodsChangeStateAndRebuildKeepsObject()
    {
        ProviderContainer container;
        QObject owner;
        QList<int> seen;
        QCOMPARE(container.watch(counterNotifierProvider, &owner, [&](int v) { seen << v; }), 10);
        CounterNotifier& notifier = container.notifier(counterNotifierProvider);
        notifier.add(1);
        notifier.add(2);
        notifier.setTo(13); // unchanged
        // Starting from 10, adding 1 gives 11 and adding 2 gives 13. Setting 13 again changes
        // nothing, so nobody is told.
        QCOMPARE(seen, (QList<int>{11, 13}));

        container.setState(countProvider, 2);
        // The rebuild computes 2 * 10 = 20 and overwrites the 13 that the methods had reached.
        QCOMPARE(seen, (QList<int>{11, 13, 20}));
        // Compares addresses: a rebuild calls build() again on the same notifier, so a reference
        // to it stays usable.
        QCOMPARE(&container.notifier(counterNotifierProvider), &notifier);
        QCOMPARE(notifierProbe.builds, 2);
    }

    void asyncNotifierLoadsAndMethodsSetState()
    {
        ProviderContainer container;
        QObject owner;
        QList<AsyncValue<QStringList>> seen;
        QVERIFY(container.watch(todoProvider("kim"), &owner, [&](const AsyncValue<QStringList>& v) { seen << v; })
                    .isLoading());
        futureGate->setValue(1);
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].value(), QStringList{"kim1"});

        container.notifier(todoProvider("kim")).append("b");
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen[1].value(), (QStringList{"kim1", "b"}));
        // The gate is already open with 1, so this first read of another member finishes at once,
        // and the "b" added to "kim" does not appear in it.
        QCOMPARE(container.read(todoProvider("lee")).value(), QStringList{"lee1"}); // its own member
    }

    void asyncNotifierBuildFailureIsErrorValue()
    {
        ProviderContainer container;
        QObject owner;
        container.watch(todoProvider("kim"), &owner, [](const AsyncValue<QStringList>&) {});
        futureGate->setValue(-1);
        const auto value = container.read(todoProvider("kim"));
        QVERIFY(value.hasError());
        // The error thrown after the wait ends up in the value, as it does for a plain future
        // provider, with its message unchanged.
        QCOMPARE(value.error()->message(), QStringLiteral("목록을 불러오지 못했습니다"));
    }
};

QTEST_GUILESS_MAIN(StateTest)
#include "state_test.moc"
