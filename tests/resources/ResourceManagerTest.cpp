/*
 * Exercises the shared resource manager template through a small manager of text files. That
 * manager counts its loads and reloads, can be told to throw, and can be held inside a load or
 * reload by a gate, which lets a test fix the order of events between threads. With a null
 * scheduler a load finishes inside get, so values can be checked at once; with a one-worker
 * scheduler it is queued, and the test must drain the loader first. The fixture gives each test
 * its own folder with two search paths, "first" before "second".
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "halvo/resources/ResourceManager.h"
#include "orvel/core/FileIO.h"
#include "orvel/core/Log.h"

namespace fs = std::filesystem;
using namespace halvo;

namespace {

// A resource kind for tests: the text of a ".txt" file.
struct TextLoadData {
    fs::path path;
};

// A string literal cannot be a template argument, so the kind's name is a named array. It starts
// the log lines, as in "Text: loading b.txt failed".
extern const char TextResourceName[] = "Text";

// Capacity limits how many resources can be alive at once. The using declarations are needed
// because the base depends on a template parameter: without them the unqualified findOrCreate in
// get would not be looked up there.
template <uint16_t Capacity>
class TextManagerOf : public ResourceManager<TextManagerOf<Capacity>, std::shared_ptr<std::string>, TextLoadData,
                                             TextResourceName, Capacity> {
public:
    using Base = ResourceManager<TextManagerOf<Capacity>, std::shared_ptr<std::string>, TextLoadData, TextResourceName,
                                 Capacity>;
    using Base::Base;
    using Base::findFile;
    using Base::findOrCreate;
    using typename Base::ResourcePtr;

    // The key comes from the name as given, before the extension is added. "a" and "a.txt"
    // therefore get separate resources, although both read the file a.txt.
    ResourcePtr get(std::string_view name) { return findOrCreate(resourceKey(name), {withExtension(name, "txt")}); }

    // The count goes up before the throw and the gate, so it tells how many loads have started,
    // not how many succeeded. A file that cannot be read gives a null value instead of an
    // exception.
    std::shared_ptr<std::string> load(const TextLoadData& request) override {
        ++loads;
        if (!failure.empty()) throw std::runtime_error(failure);
        if (gate) {
            while (!gate->load()) std::this_thread::yield();
        }
        auto text = orvel::readTextFile(findFile(request.path));
        return text ? std::make_shared<std::string>(*text) : nullptr;
    }

    // Returns false and leaves the value alone when the file cannot be read. On success it stores
    // a new string instead of editing the old one, so users who copied the earlier pointer keep
    // their text.
    bool reload(std::shared_ptr<std::string>& value, const TextLoadData& request) override {
        ++reloads;
        if (!failure.empty()) throw std::runtime_error(failure);
        // Raised only after the possible throw above, so a failing reload cannot leave the running
        // count too high.
        const int running = ++reloadsRunning;
        int most = mostReloadsAtOnce.load();
        // Keeps the highest count seen without a lock. A failed exchange refreshes most, and the
        // loop then compares again: if another reload has already stored 2, one that counted 1
        // stops without overwriting it.
        while (running > most && !mostReloadsAtOnce.compare_exchange_weak(most, running)) {
        }
        // Waits while still counted as running, so a second reload entering meanwhile would push
        // the maximum to 2.
        if (reloadGate) {
            while (!reloadGate->load()) std::this_thread::yield();
        }
        --reloadsRunning;
        auto text = orvel::readTextFile(findFile(request.path));
        if (!text) return false;
        value = std::make_shared<std::string>(*text);
        return true;
    }

    std::atomic<int> loads{0};
    std::atomic<int> reloads{0};
    // Null means no waiting. Otherwise it points to a flag owned by the test, which has to outlive
    // the queued loads that read it; the tests drain the loader before they return.
    std::atomic<bool>* gate = nullptr;
    std::atomic<int> reloadsRunning{0};
    std::atomic<int> mostReloadsAtOnce{0};
    std::atomic<bool>* reloadGate = nullptr;
    std::string failure;  // when set, loads and reloads throw it
};

// A small manager shows the capacity rules; the concurrency test needs room for the slots that
// queued load tasks keep alive after their last holder let go.
using TextManager = TextManagerOf<8>;
using RoomyTextManager = TextManagerOf<4096>;

class ResourceManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep tests that run at the same time out of each other's
        // folders. SetUp still clears the folder first, in case an earlier run left one with the
        // same name.
        root = fs::temp_directory_path() / ("halvo_resources_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "first");
        fs::create_directories(root / "second");
    }
    void TearDown() override { fs::remove_all(root); }

    void write(const fs::path& relative, const std::string& text) {
        fs::create_directories((root / relative).parent_path());
        // The temporary stream closes at the end of this statement, so the file is complete when
        // write returns.
        std::ofstream(root / relative, std::ios::binary) << text;
    }

    // Adds the search paths in the order in which they are tried. A null scheduler makes the loads
    // synchronous.
    template <class Manager = TextManager>
    std::shared_ptr<Manager> makeManager(std::shared_ptr<orvel::TaskScheduler> scheduler) {
        auto manager = std::make_shared<Manager>(std::move(scheduler));
        manager->addSearchPath(root / "first");
        manager->addSearchPath(root / "second");
        return manager;
    }

    fs::path root;
};

template <class ResourcePtr>
std::string textOf(const ResourcePtr& resource) {
    auto value = resource->value();
    return value ? *value : "<empty>";
}

}  // namespace

TEST_F(ResourceManagerTest, SynchronousLookupSharesOneResourcePerName) {
    write("first/a.txt", "alpha");
    auto manager = makeManager(nullptr);
    auto a1 = manager->get("a");
    auto a2 = manager->get("a");
    EXPECT_EQ(a1, a2);
    EXPECT_EQ(manager->loads.load(), 1);
    EXPECT_EQ(textOf(a1), "alpha");
    // The same file asked for with its extension is another key, so another resource.
    auto a3 = manager->get("a.txt");
    EXPECT_NE(a3->handle, a1->handle);
    EXPECT_EQ(textOf(a3), "alpha");
}

TEST_F(ResourceManagerTest, SearchFoldersAreTriedInOrder) {
    write("first/x.txt", "from first");
    write("second/x.txt", "from second");
    write("second/y.txt", "only second");
    auto manager = makeManager(nullptr);
    EXPECT_EQ(textOf(manager->get("x")), "from first");
    EXPECT_EQ(textOf(manager->get("y")), "only second");
    EXPECT_EQ(manager->findFile("nothing.txt"), fs::path());
}

TEST_F(ResourceManagerTest, MissingFileStaysEmptyAndIsNotRetriedUntilReload) {
    auto manager = makeManager(nullptr);
    auto missing = manager->get("missing");
    EXPECT_EQ(missing->value(), nullptr);
    EXPECT_EQ(manager->get("missing"), missing);
    // The empty result is kept with the live resource, so the second lookup finds it and does not
    // search the disk again.
    EXPECT_EQ(manager->loads.load(), 1);
    write("second/missing.txt", "now here");
    manager->reloadAll();
    EXPECT_EQ(textOf(missing), "now here");
}

TEST_F(ResourceManagerTest, ReleasedSlotIsFreedAndANewLookupLoadsAgain) {
    write("first/a.txt", "one");
    auto manager = makeManager(nullptr);
    {
        // The only holder; leaving the block frees the slot, and the later lookup has to read the
        // changed file.
        auto a = manager->get("a");
        EXPECT_EQ(manager->liveCount(), 1);
    }
    EXPECT_EQ(manager->liveCount(), 0);
    write("first/a.txt", "two");
    EXPECT_EQ(textOf(manager->get("a")), "two");
    EXPECT_EQ(manager->loads.load(), 2);
}

TEST_F(ResourceManagerTest, CapacityErrorLeavesNothingBehind) {
    auto manager = makeManager(nullptr);
    std::vector<TextManager::ResourcePtr> alive;
    // None of these files exist, yet each resource takes a slot while it is held, so r0 to r7 fill
    // the capacity of 8.
    for (int i = 0; i < 8; ++i) alive.push_back(manager->get("r" + std::to_string(i)));
    try {
        manager->get("one too many");
        FAIL() << "expected an error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Failed to allocate resource handle");
    }
    EXPECT_EQ(manager->get("r3"), alive[3]) << "a live name still resolves";
    alive[5].reset();
    // The name refused before now gets the slot that r5 gave up.
    EXPECT_NE(manager->get("one too many"), nullptr);
}

TEST_F(ResourceManagerTest, ReloadReplacesTheValueAndKeepsItOnFailure) {
    write("first/a.txt", "old");
    auto manager = makeManager(nullptr);
    auto a = manager->get("a");
    auto held = a->value();
    write("first/a.txt", "new");
    manager->reloadAll();
    EXPECT_EQ(textOf(a), "new");
    EXPECT_EQ(*held, "old") << "a copy held by a user stays valid";
    // With the file gone, reload returns false and the text from the previous reload remains.
    fs::remove(root / "first/a.txt");
    manager->reloadAll();
    EXPECT_EQ(textOf(a), "new");
}

TEST_F(ResourceManagerTest, AFailingLoadOrReloadLeavesItsValueAndLogsWhy) {
    const fs::path logPath = root / orvel::kLogFileName;
    ASSERT_TRUE(orvel::openLogFile(logPath));
    ::testing::internal::CaptureStderr();
    write("first/a.txt", "kept");
    auto manager = makeManager(nullptr);
    auto a = manager->get("a");
    // From here on load and reload throw. The manager catches the exception and logs it, so
    // neither reloadAll nor get passes it on to the caller.
    manager->failure = "bad header";
    manager->reloadAll();
    EXPECT_EQ(textOf(a), "kept");
    auto b = manager->get("b");
    EXPECT_EQ(textOf(b), "<empty>");
    orvel::closeLogFile();
    const std::string standardError = ::testing::internal::GetCapturedStderr();
    const std::optional<std::string> log = orvel::readTextFile(logPath);
    ASSERT_TRUE(log.has_value());
    EXPECT_NE(log->find("error   Text: reloading a.txt failed: bad header\n"), std::string::npos) << *log;
    EXPECT_NE(log->find("error   Text: loading b.txt failed: bad header\n"), std::string::npos) << *log;
    EXPECT_NE(standardError.find("Text: loading b.txt failed: bad header"), std::string::npos) << standardError;
}

TEST_F(ResourceManagerTest, BackgroundLoadRunsOnTheLoaderAndReloadQueuesBehindIt) {
    write("first/a.txt", "loaded");
    auto loader = std::make_shared<orvel::TaskScheduler>(1);
    auto manager = makeManager(loader);
    std::atomic<bool> gate{false};
    manager->gate = &gate;
    auto a = manager->get("a");
    // The load cannot finish while the gate is closed, so this null does not depend on thread
    // timing.
    EXPECT_EQ(a->value(), nullptr) << "queued";
    EXPECT_EQ(manager->get("a"), a);
    manager->reloadAll();
    gate = true;
    while (loader->pendingCount() != 0) std::this_thread::yield();
    EXPECT_EQ(manager->loads.load(), 1) << "one load for two lookups";
    EXPECT_EQ(manager->reloads.load(), 1) << "the reload ran after the load";
    EXPECT_EQ(textOf(a), "loaded");
}

TEST_F(ResourceManagerTest, DroppingTheLastHolderOfAQueuedLoadReleasesOnTheWorker) {
    write("first/a.txt", "x");
    auto loader = std::make_shared<orvel::TaskScheduler>(1);
    auto manager = makeManager(loader);
    std::atomic<bool> gate{false};
    manager->gate = &gate;
    // The returned pointer dies at the end of the statement, which leaves the queued task as the
    // last holder. The slot is freed only when that task ends.
    manager->get("a");  // dropped at once
    EXPECT_EQ(manager->liveCount(), 1) << "the load task still holds it";
    gate = true;
    while (loader->pendingCount() != 0) std::this_thread::yield();
    EXPECT_EQ(manager->liveCount(), 0);
}

TEST_F(ResourceManagerTest, ManagerLivesWhileResourcesDo) {
    auto manager = makeManager(nullptr);
    std::weak_ptr<TextManager> weak = manager;
    auto r = manager->get("a");
    // The resource still owns a share of the manager, so dropping this pointer destroys nothing;
    // releasing the resource does.
    manager.reset();
    EXPECT_FALSE(weak.expired());
    r.reset();
    EXPECT_TRUE(weak.expired());
}

// A thread waiting on the loader runs queued tasks itself: while the worker is inside one reload, the
// waiter takes the next one. Reloads of one kind must still run one at a time.
TEST_F(ResourceManagerTest, ConcurrentReloadsOfOneKindRunOneAtATime) {
    write("first/a.txt", "text");
    auto loader = std::make_shared<orvel::TaskScheduler>(1);
    auto manager = makeManager(loader);
    auto a = manager->get("a");
    loader->wait();
    std::atomic<bool> gate{false};
    manager->reloadGate = &gate;
    manager->reloadAll();
    while (manager->reloads.load() != 1) std::this_thread::yield();
    // Queued only once the worker is known to be inside the first reload, so this one is left for
    // the waiter to pick up.
    manager->reloadAll();
    std::thread waiter([&] { loader->wait(); });
    // Room for the waiter to enter the second reload if nothing holds it back.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (manager->reloads.load() != 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    // When reloads are kept apart, the second cannot raise the counter while the gate is closed,
    // and the loop above runs to its deadline. Opening the gate lets both finish.
    gate = true;
    waiter.join();
    loader->wait();
    EXPECT_EQ(manager->reloads.load(), 2);
    EXPECT_EQ(manager->mostReloadsAtOnce.load(), 1);
    EXPECT_EQ(textOf(a), "text");
}

TEST_F(ResourceManagerTest, ConcurrentLookupsReleasesAndReloads) {
    // Eight files are needed because the main loop asks for i + round % 5, which reaches 3 + 4 =
    // 7.
    for (int i = 0; i < 8; ++i) write("first/n" + std::to_string(i) + ".txt", "text " + std::to_string(i));
    auto loader = std::make_shared<orvel::TaskScheduler>(1);
    auto manager = makeManager<RoomyTextManager>(loader);
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop) {
            for (int i = 0; i < 4; ++i) {
                auto r = manager->get("n" + std::to_string(i));
                if (auto v = r->value()) {
                    EXPECT_EQ(*v, "text " + std::to_string(i));
                }
            }
        }
    });
    for (int round = 0; round < 300; ++round) {
        std::vector<RoomyTextManager::ResourcePtr> held;
        for (int i = 0; i < 4; ++i) held.push_back(manager->get("n" + std::to_string(i + (round % 5))));
        if (round % 10 == 0) manager->reloadAll();
        for (auto& r : held) {
            if (auto v = r->value()) {
                EXPECT_EQ(v->substr(0, 5), "text ");
            }
        }
    }
    stop = true;
    // The reader must end before the drain, or it could keep queuing loads. After both, no holder
    // and no task is left, so the live count has to be 0.
    reader.join();
    loader->wait();
    EXPECT_EQ(manager->liveCount(), 0);
}
