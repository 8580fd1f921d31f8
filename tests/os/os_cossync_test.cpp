// Spin words, and events and mutexes used by threads of one process.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "os_cossync.h"
#include "os_costime.h"
#include "log_capture.h"
#include "os_cossync_helpers.h"
#include "test_support.h"

namespace {
using synctest::SyncTest;

// Eight threads each add one to a plain long 20000 times under the same spin word. Without mutual
// exclusion, overlapping reads and writes would lose increments, so the total must be exactly 8 ×
// 20000 = 160000.
TEST(OsSyncSpin, CounterStaysExactUnderManyThreads) {
  // The word starts as nullptr, which the spin calls treat as free. The lambdas capture it by
  // reference, so every thread contends on this one word.
  void volatile* pvWord = nullptr;
  long lCounter = 0;
  constexpr int kThreads = 8;
  constexpr int kRounds = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        COsSync::SpinLock(&pvWord);
        // The increment is written as a separate read and write with no atomics, so only the spin
        // lock keeps the count exact.
        lCounter = lCounter + 1;
        COsSync::SpinUnlock(&pvWord);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(lCounter, static_cast<long>(kThreads) * kRounds);
  // After the last unlock the word must be back at nullptr, the free value the next lock expects.
  EXPECT_EQ(pvWord, nullptr);
}

TEST(OsSyncSpin, NoWaitOnATakenWordIsBusyAndLeavesIt) {
  void volatile* pvWord = nullptr;
  // The first no-wait take succeeds at once on a free word.
  ASSERT_EQ(COsSync::SpinLockNoWait(&pvWord), OS_STS_SUCCESS);
  // A second no-wait take returns busy instead of spinning.
  EXPECT_EQ(COsSync::SpinLockNoWait(&pvWord), OS_STS_BUSY);
  // The refused take leaves the word holding the taken value 1, so it does not disturb the holder.
  EXPECT_EQ(pvWord, reinterpret_cast<void volatile*>(1));
  COsSync::SpinUnlock(&pvWord);
  EXPECT_EQ(COsSync::SpinLockNoWait(&pvWord), OS_STS_SUCCESS);
  // A null address is reported as a bad argument, distinct from busy or fail.
  EXPECT_EQ(COsSync::SpinLockNoWait(nullptr), OS_STS_BAD_ARGUMENT);
}

TEST_F(SyncTest, UnnamedEventIsConsumedByOneWait) {
  COsSync event;
  // With no name, a true second argument makes a private event.
  ASSERT_EQ(event.SimpleEventOpen(nullptr, true), OS_STS_SUCCESS);
  EXPECT_EQ(event.GetType(), OS_SYNCTYPE_EVENT);
  // A zero timeout only polls, so an event that was never set times out at once.
  EXPECT_EQ(event.SimpleEventWait(0), OS_STS_TIMEOUT);
  event.SimpleEventSet();
  EXPECT_EQ(event.SimpleEventWait(0), OS_STS_SUCCESS);
  // The previous wait consumed the set, so the event behaves as auto-reset: one set satisfies one
  // wait.
  EXPECT_EQ(event.SimpleEventWait(0), OS_STS_TIMEOUT);
  event.SimpleEventSet();
  // A reset clears a pending set before any wait can take it.
  event.SimpleEventReset();
  EXPECT_EQ(event.SimpleEventWait(0), OS_STS_TIMEOUT);
  EXPECT_EQ(event.EventGetNativeHandle(), nullptr);
  event.SimpleEventClose();
  EXPECT_EQ(event.GetType(), OS_SYNCTYPE_UNDEFINED);
  // An unnamed event must leave no file behind: the test directory is either absent or empty.
  EXPECT_TRUE(!std::filesystem::exists(m_directory) || std::filesystem::is_empty(m_directory));  // nothing on disk
}

TEST_F(SyncTest, SetWakesAWaiterOfAnotherThread) {
  COsSync event;
  ASSERT_EQ(event.EventCreate(nullptr, nullptr, false), OS_STS_SUCCESS);
  std::atomic<int> iResult{-1};
  // The waiter blocks with no deadline. The atomic starts at -1 so that "not yet returned" is
  // distinguishable from any status.
  std::thread waiter([&] { iResult = event.EventWait(OS_SYNC_INFINITE); });
  // The 50 ms pause gives the waiter time to block, so the set exercises the wake path rather than
  // a pending signal.
  COsTime::Sleep(50);
  ASSERT_EQ(event.EventSet(), OS_STS_SUCCESS);
  waiter.join();
  EXPECT_EQ(iResult, OS_STS_SUCCESS);
}

TEST_F(SyncTest, OneSetWakesExactlyOneOfTwoWaiters) {
  COsSync event;
  ASSERT_EQ(event.EventCreate(nullptr, nullptr, false), OS_STS_SUCCESS);
  std::atomic<int> aiResult[2] = {-1, -1};
  std::vector<std::thread> waiters;
  // Each waiter has a 1000 ms limit. i is captured by value so each thread writes its own slot.
  for (int i = 0; i < 2; ++i) waiters.emplace_back([&, i] { aiResult[i] = event.EventWait(1000); });
  COsTime::Sleep(100);
  ASSERT_EQ(event.EventSet(), OS_STS_SUCCESS);
  for (std::thread& thread : waiters) thread.join();
  // Boolean sums count outcomes. One wait must take the single set and the other must run out at
  // 1000 ms; a set that woke both would give 2 and 0.
  int iSignalled = (aiResult[0] == OS_STS_SUCCESS) + (aiResult[1] == OS_STS_SUCCESS);
  int iTimedOut = (aiResult[0] == OS_STS_TIMEOUT) + (aiResult[1] == OS_STS_TIMEOUT);
  EXPECT_EQ(iSignalled, 1);
  EXPECT_EQ(iTimedOut, 1);
}

TEST_F(SyncTest, NamedEventOpenerAndCreatorSignalEachOther) {
  COsSync creator, opener;
  // A named event is backed by a file "event_<name>" in the test directory.
  ASSERT_EQ(creator.EventCreate("ready", nullptr, false), OS_STS_SUCCESS);
  EXPECT_TRUE(testsupport::FileExists(Path("event_ready")));
  // The opener attaches to the same event by name alone.
  ASSERT_EQ(opener.EventOpen("ready"), OS_STS_SUCCESS);
  char szName[64] = "";
  ASSERT_EQ(opener.EventSet(), OS_STS_SUCCESS);
  // The wait copies the name of the event that fired into szName, bounded by the size passed.
  EXPECT_EQ(creator.EventWait(1000, szName, sizeof szName), OS_STS_SUCCESS);
  EXPECT_STREQ(szName, "ready");
  ASSERT_EQ(creator.EventSet(), OS_STS_SUCCESS);
  EXPECT_EQ(opener.EventWait(1000), OS_STS_SUCCESS);
  // The opener's wait consumed the creator's set, so a zero wait now times out.
  EXPECT_EQ(opener.EventWait(0), OS_STS_TIMEOUT);
  ASSERT_EQ(creator.GetName(szName, sizeof szName), OS_STS_SUCCESS);
  EXPECT_STREQ(szName, "ready");
}

TEST_F(SyncTest, GroupWaitAnswersTheMembersName) {
  COsSync members[3];
  const char* aszNames[3] = {"one", "two", "three"};
  // All three events join group "trio". The group name is stored per member, so GetGroup on any of
  // them returns it.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(members[i].EventCreate(aszNames[i], "trio", false), OS_STS_SUCCESS);
  char szGroup[16] = "";
  ASSERT_EQ(members[1].GetGroup(szGroup, sizeof szGroup), OS_STS_SUCCESS);
  EXPECT_STREQ(szGroup, "trio");
  COsSync opener;
  // The opener names only the member and no group, yet its set still reaches the group.
  ASSERT_EQ(opener.EventOpen("two"), OS_STS_SUCCESS);
  char szName[16] = "";
  std::atomic<int> iResult{-1};
  // The wait runs on member "one" but reports "two". A wait on any member sees a set of any other
  // member of its group and names the one that was set.
  std::thread waiter([&] { iResult = members[0].EventWait(2000, szName, sizeof szName); });
  COsTime::Sleep(50);
  ASSERT_EQ(opener.EventSet(), OS_STS_SUCCESS);
  waiter.join();
  EXPECT_EQ(iResult, OS_STS_SUCCESS);
  EXPECT_STREQ(szName, "two");
}

// A set that lands just as a polling wait's slice runs out wakes nobody;
// the wait must still see it (it waited until its deadline, 15 s for a
// channel's accept, when a peer connected at that moment). With slices of
// 1 ms, sets around the first slice's end meet it now and then.
TEST_F(SyncTest, ASetAsAPollSliceEndsIsNotLost) {
  // Shrinks the poll slice to 1 ms so that 4000 rounds hit the end of the first slice often; it
  // stays so until the call with -1 below.
  COsSync::SetPollSlice(1);
  COsSync waiter, setter;
  ASSERT_EQ(waiter.EventCreate("slice", nullptr, false), OS_STS_SUCCESS);
  ASSERT_EQ(setter.EventOpen("slice"), OS_STS_SUCCESS);
  // Watching this process's own pid switches the event's waits to polling, which is the path under
  // test.
  ASSERT_EQ(waiter.EventIncludeProcessId(getpid(), 0), OS_STS_SUCCESS);  // a polling wait
  // A fixed seed makes the delays repeat across runs. rand_r keeps its state in uSeed, not in
  // shared library state.
  unsigned uSeed = 11;
  int iLost = 0;
  for (int i = 0; i < 4000; ++i) {
    // Around the end of the first slice, 1 ms after the wait began.
    const auto delay = std::chrono::microseconds(900 + rand_r(&uSeed) % 200);
    std::thread threadSet([&] {
      const auto start = std::chrono::steady_clock::now();
      // A busy loop on the steady clock is used because a sleep could overshoot the 200 µs window.
      while (std::chrono::steady_clock::now() - start < delay) {
      }
      setter.EventSet();
    });
    // The set comes about 1 ms after the wait starts, so any result other than success within 500
    // ms means the set was missed.
    const EOSSTS eossts = waiter.EventWait(500, nullptr, 0);
    // Joining before the next round keeps exactly one set per wait. A late set would otherwise
    // satisfy the following round's wait.
    threadSet.join();
    if (eossts != OS_STS_SUCCESS) ++iLost;
  }
  COsSync::SetPollSlice(-1);
  EXPECT_EQ(iLost, 0);
}

// Members signalled before the wait are seen at once: a single wait takes
// the highest flag first, a polling wait (one that watches a process) the
// lowest.
TEST_F(SyncTest, GroupMembersSignalledTogetherComeInFlagOrder) {
  COsSync members[3];
  const char* aszNames[3] = {"one", "two", "three"};
  for (int i = 0; i < 3; ++i) ASSERT_EQ(members[i].EventCreate(aszNames[i], "trio", false), OS_STS_SUCCESS);
  char szName[16] = "";
  // Both passes use the same three members. Each pass's three waits consume both pending sets, so
  // the polling pass starts with none left over.
  for (bool blPolling : {false, true}) {
    if (blPolling) {
      // The watch is only added for the second pass. The first pass uses the single (non-polling)
      // wait.
      ASSERT_EQ(members[1].EventIncludeProcessId(getpid(), 0), OS_STS_SUCCESS);
    }
    // Both sets happen before any wait, so two members are pending at once when member 1 waits on
    // the group.
    members[0].EventSet();
    members[2].EventSet();
    ASSERT_EQ(members[1].EventWait(0, szName, sizeof szName), OS_STS_SUCCESS);
    EXPECT_STREQ(szName, blPolling ? "one" : "three");
    ASSERT_EQ(members[1].EventWait(0, szName, sizeof szName), OS_STS_SUCCESS);
    EXPECT_STREQ(szName, blPolling ? "three" : "one");
    // After two successes nothing is left: each wait takes exactly one member's signal.
    EXPECT_EQ(members[1].EventWait(0, szName, sizeof szName), OS_STS_TIMEOUT);
  }
}

TEST_F(SyncTest, MutexIsHeldByOneObjectAtATime) {
  COsSync creator, opener;
  ASSERT_EQ(creator.MutexCreate("lock", nullptr), OS_STS_SUCCESS);
  ASSERT_EQ(opener.MutexOpen("lock"), OS_STS_SUCCESS);
  EXPECT_EQ(creator.GetType(), OS_SYNCTYPE_MUTEX);
  char szName[16] = "";
  // Claiming a free mutex with a zero timeout succeeds at once and writes the mutex's name into
  // szName.
  ASSERT_EQ(creator.MutexClaim(0, szName, sizeof szName), OS_STS_SUCCESS);
  EXPECT_STREQ(szName, "lock");
  EXPECT_EQ(creator.MutexClaim(0), OS_STS_SUCCESS);  // the holder again: no count
  // While the creator holds the mutex, another object cannot take it within a zero timeout.
  EXPECT_EQ(opener.MutexClaim(0), OS_STS_TIMEOUT);
  std::atomic<int> iResult{-1};
  // The claim may wait up to 3000 ms; the release comes after about 50 ms.
  std::thread waiter([&] { iResult = opener.MutexClaim(3000); });
  COsTime::Sleep(50);
  creator.MutexRelease("lock");  // one release frees it
  waiter.join();
  EXPECT_EQ(iResult, OS_STS_SUCCESS);
  // The opener now holds the mutex, so the former holder is refused.
  EXPECT_EQ(creator.MutexClaim(0), OS_STS_TIMEOUT);
  // A release by an object that does not hold the mutex only signals.
  creator.MutexRelease("lock");
  // The opener still holds the mutex, so the stray release did not hand it to the creator.
  EXPECT_EQ(creator.MutexClaim(0), OS_STS_TIMEOUT);
}

TEST_F(SyncTest, OpenerCloseReleasesItsMutexAndSlot) {
  COsSync creator;
  ASSERT_EQ(creator.MutexCreate("lock", nullptr), OS_STS_SUCCESS);
  {
    COsSync opener;
    ASSERT_EQ(opener.MutexOpen("lock"), OS_STS_SUCCESS);
    ASSERT_EQ(opener.MutexClaim(0), OS_STS_SUCCESS);
    EXPECT_EQ(creator.MutexClaim(0), OS_STS_TIMEOUT);
    // The close runs while the mutex is still claimed; the destructor at the end of the scope
    // follows it.
    opener.MutexClose();
  }
  // The creator can claim now, so closing the holder gave up the mutex.
  EXPECT_EQ(creator.MutexClaim(0), OS_STS_SUCCESS);
  // A thread that opens and closes again and again never runs out of slots.
  for (int i = 0; i < 40; ++i) {
    COsSync opener;
    ASSERT_EQ(opener.MutexOpen("lock"), OS_STS_SUCCESS) << i;
  }
}

TEST_F(SyncTest, OwnersCloseRemovesTheNameButOpenersGoOn) {
  COsSync creator, opener;
  ASSERT_EQ(creator.EventCreate("gone", nullptr, false), OS_STS_SUCCESS);
  ASSERT_EQ(opener.EventOpen("gone"), OS_STS_SUCCESS);
  creator.EventClose();
  // Closing the creator deletes the event's file, so the name can no longer be opened.
  EXPECT_FALSE(testsupport::FileExists(Path("event_gone")));
  COsSync late;
  EXPECT_EQ(late.EventOpen("gone"), OS_STS_FAIL);
  ASSERT_EQ(opener.EventSet(), OS_STS_SUCCESS);
  // An opener attached before the close keeps a working event even though its name is gone.
  EXPECT_EQ(opener.EventWait(0), OS_STS_SUCCESS);
  // The object can be used again after its close.
  ASSERT_EQ(creator.EventCreate("gone", nullptr, false), OS_STS_SUCCESS);
}

TEST_F(SyncTest, GroupFileStaysWhileMembersLive) {
  COsSync first, second;
  ASSERT_EQ(first.EventCreate("a", "pair", false), OS_STS_SUCCESS);
  ASSERT_EQ(second.EventCreate("b", "pair", false), OS_STS_SUCCESS);
  first.EventClose();
  // The closed member's file goes, but the group file stays because "b" still belongs to "pair".
  EXPECT_FALSE(testsupport::FileExists(Path("event_a")));
  EXPECT_TRUE(testsupport::FileExists(Path("group_pair")));
  // A member made now joins the same block, so the group still answers.
  COsSync third;
  ASSERT_EQ(third.EventCreate("c", "pair", false), OS_STS_SUCCESS);
  third.EventSet();
  char szName[8] = "";
  // The wait on "b" reports the newly joined "c", proving "c" entered the group's existing block.
  EXPECT_EQ(second.EventWait(0, szName, sizeof szName), OS_STS_SUCCESS);
  EXPECT_STREQ(szName, "c");
  second.EventClose();
  third.EventClose();
  // The group file is removed only once its last member closes.
  EXPECT_FALSE(testsupport::FileExists(Path("group_pair")));
  EXPECT_FALSE(testsupport::FileExists(Path("event_c")));
}

TEST_F(SyncTest, RegistryHasSixteenSlotsAndEightFlags) {
  testsupport::LogCapture log;
  COsSync creator;
  ASSERT_EQ(creator.EventCreate("full", nullptr, false), OS_STS_SUCCESS);
  // The creator plus 15 openers fill the sixteen slots, so openers[15] is the seventeenth object
  // and must fail.
  std::vector<COsSync> openers(16);
  for (int i = 0; i < 15; ++i) ASSERT_EQ(openers[i].EventOpen("full"), OS_STS_SUCCESS) << i;
  EXPECT_EQ(openers[15].EventOpen("full"), OS_STS_FAIL);  // the seventeenth object
  EXPECT_TRUE(log.Contains("sync>>> no room for a new object...<full>"));

  // Group "octet" holds eight flags. The ninth member is refused and must leave no event file
  // behind.
  std::vector<COsSync> members(9);
  for (int i = 0; i < 8; ++i) {
    ASSERT_EQ(members[i].EventCreate(("m" + std::to_string(i)).c_str(), "octet", false), OS_STS_SUCCESS) << i;
  }
  EXPECT_EQ(members[8].EventCreate("m8", "octet", false), OS_STS_FAIL);  // the ninth flag
  EXPECT_TRUE(log.Contains("sync>>> no room for a new flag...<m8>"));
  EXPECT_FALSE(testsupport::FileExists(Path("event_m8")));
}

TEST_F(SyncTest, BadInputIsRefused) {
  testsupport::LogCapture log;
  COsSync sync;
  struct Case {
    const char* szWhat;
    std::function<EOSSTS(COsSync&)> call;
    const char* szMessage;
  };
  // A 600-character name must be refused as a bad name. Only the message's prefix is checked
  // because the logged name is long.
  const std::string strLong(600, 'n');
  const Case cases[] = {
      {"slash in name", [](COsSync& s) { return s.EventCreate("a/b", nullptr, false); }, "sync>>> bad name...<a/b>"},
      {"escaping name", [](COsSync& s) { return s.EventCreate("../../escape", nullptr, true); },
       "sync>>> bad name...<../../escape>"},
      {"slash in group", [](COsSync& s) { return s.EventCreate("a", "../g", false); }, "sync>>> bad name...<a> <../g>"},
      {"slash in mutex", [](COsSync& s) { return s.MutexCreate("../m", nullptr); }, "sync>>> bad name...<../m>"},
      {"slash in open", [](COsSync& s) { return s.EventOpen("../x"); }, "sync>>> bad name...<../x>"},
      {"group without name", [](COsSync& s) { return s.EventCreate(nullptr, "g", false); },
       "sync>>> cannot specify a group for an unnamed event..."},
      {"mutex without name", [](COsSync& s) { return s.MutexCreate(nullptr, nullptr); },
       "sync>>> a mutex must have a name..."},
      {"name too long", [&](COsSync& s) { return s.EventCreate(strLong.c_str(), nullptr, false); },
       "sync>>> bad name...<nnnn"},
      {"open without name", [](COsSync& s) { return s.EventOpen(""); }, "sync>>> a_szName is null or empty..."},
      {"open of a missing name", [](COsSync& s) { return s.EventOpen("missing"); }, "sync>>> fopen failed...<"},
      {"mutex open of a missing name", [](COsSync& s) { return s.MutexOpen("missing"); }, "sync>>> Open failed..."},
      {"wait before create", [](COsSync& s) { return s.EventWait(0); }, nullptr},  // not an event yet: silent
      {"set before create", [](COsSync& s) { return s.EventSet(); }, "sync>>> must create/open first..."},
      {"simple open, empty name", [](COsSync& s) { return s.SimpleEventOpen("", true); }, "bad argument..."},
      {"simple open, no name, no create", [](COsSync& s) { return s.SimpleEventOpen(nullptr, false); },
       "bad argument..."},
  };
  // One object is reused for every case. Each failing call must leave it undefined, otherwise the
  // next case would hit "already in use" instead of its own check.
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(sync), OS_STS_FAIL) << c.szWhat;
    EXPECT_EQ(sync.GetType(), OS_SYNCTYPE_UNDEFINED) << c.szWhat;  // left free
    if (c.szMessage) {
      // Contains matches a substring, which is why some expected messages end early, before a path
      // or other text that varies.
      EXPECT_TRUE(log.Contains(c.szMessage)) << c.szWhat << ": " << c.szMessage;
    }
  }
  // Names with ".." must not create files outside the test directory. These checks look at the
  // root for each name the refused calls could have produced.
  EXPECT_FALSE(testsupport::FileExists(testsupport::RootPath("escape")));
  EXPECT_FALSE(testsupport::FileExists(testsupport::RootPath("event_escape")));
  EXPECT_FALSE(testsupport::FileExists(testsupport::RootPath("group_..")));
}

TEST_F(SyncTest, MisuseOfALiveObjectIsRefused) {
  testsupport::LogCapture log;
  COsSync event, mutex, twin;
  ASSERT_EQ(event.EventCreate("e", "g", false), OS_STS_SUCCESS);
  ASSERT_EQ(mutex.MutexCreate("m", nullptr), OS_STS_SUCCESS);
  struct Case {
    const char* szWhat;
    std::function<EOSSTS()> call;
    const char* szMessage;
  };
  // The buffer is passed only with size 0, which the wait rejects before it writes anything.
  char szName[8];
  const Case cases[] = {
      {"double create", [&] { return event.EventCreate("other", nullptr, false); },
       "sync>>> this object is already in use..."},
      {"open while in use", [&] { return event.EventOpen("m"); }, "sync>>> this object is already in use..."},
      {"same name in the group", [&] { return twin.EventCreate("e", "g", false); }, "sync>>> <e> already exists..."},
      {"name buffer of size 0", [&] { return event.EventWait(0, szName, 0); },
       "sync>>> a_sizetName is 0 with a non-null a_szName..."},
      {"claim of an event", [&] { return event.MutexClaim(0); }, "sync>>> sync type isn't a mutex...1"},
      {"watch on a mutex as event", [&] { return mutex.EventIncludeProcessId(getpid(), 0); },
       "sync>>> sync type isn't an event...2"},
      {"watch on an event as mutex", [&] { return event.MutexIncludeProcessId(getpid(), 0); },
       "sync>>> sync type isn't a mutex...1"},
      {"watch of no process", [&] { return event.EventIncludeProcessId(0x7ffffffe, 0); },
       "sync>>> there is no process with that pid...2147483646"},
  };
  // Every case here must both fail and log its message; unlike the previous test, none are silent.
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(), OS_STS_FAIL) << c.szWhat;
    EXPECT_TRUE(log.Contains(c.szMessage)) << c.szWhat << ": " << c.szMessage;
  }
  EXPECT_EQ(mutex.EventWait(0), OS_STS_FAIL);  // not an event: no message
  // The wrong-type release logs the object's type. The messages show 1 for this event and 2 for
  // the mutex.
  event.MutexRelease("e");
  EXPECT_TRUE(log.Contains("sync>>> bad eossynctype...1"));
  mutex.MutexRelease(nullptr);
  EXPECT_TRUE(log.Contains("sync>>> a_szName is null..."));
  // Closing through the wrong type logs and leaves the object open, as the type checks below
  // confirm.
  event.MutexClose();  // wrong type: stays open
  EXPECT_TRUE(log.Contains("sync>>> sync type isn't a mutex...1"));
  mutex.EventClose();
  EXPECT_TRUE(log.Contains("sync>>> not an event...2"));
  EXPECT_EQ(event.GetType(), OS_SYNCTYPE_EVENT);
  EXPECT_EQ(mutex.GetType(), OS_SYNCTYPE_MUTEX);
  // A null name buffer is reported as a bad argument rather than fail.
  EXPECT_EQ(event.GetName(nullptr, 8), OS_STS_BAD_ARGUMENT);
  // Watching pid 0 succeeds and, per its comment, ends the watch on this event.
  EXPECT_EQ(event.EventIncludeProcessId(0, 0), OS_STS_SUCCESS);  // stop watching
}

TEST_F(SyncTest, InfiniteWaitEndsWithTheSet) {
  COsSync creator, opener;
  ASSERT_EQ(creator.MutexCreate("slow", nullptr), OS_STS_SUCCESS);
  ASSERT_EQ(opener.MutexOpen("slow"), OS_STS_SUCCESS);
  ASSERT_EQ(creator.MutexClaim(OS_SYNC_INFINITE), OS_STS_SUCCESS);
  std::atomic<int> iResult{-1};
  std::thread waiter([&] { iResult = opener.MutexClaim(OS_SYNC_INFINITE); });
  COsTime::Sleep(50);
  // After 50 ms the infinite claim must still be blocked, so -1 shows it has not returned.
  EXPECT_EQ(iResult, -1);  // still waiting: the deadline is a year away
  creator.MutexRelease("slow");
  waiter.join();
  EXPECT_EQ(iResult, OS_STS_SUCCESS);
}

TEST_F(SyncTest, DumpWritesTheLayout) {
  COsSync sync;
  // Dump writes ossync.txt into the test directory.
  sync.Dump();
  std::string text = testsupport::ReadFile(Path("ossync.txt"));
  // Each expected line must appear verbatim, including its CRLF ending.
  for (const char* szLine : {"OsSyncObject(40)\r\n", "OsSyncFlag(552)\r\n", "OsSyncPublic(5072)\r\n",
                             "OsSyncPrivate(256)\r\n", "OsSyncGroup(5328)\r\n", "  544     8\r\n",
                             "  656  4416[8][552]\r\n", "   16   640[16][40]\r\n", " 5072   256\r\n"}) {
    EXPECT_NE(text.find(szLine), std::string::npos) << szLine;
  }
  EXPECT_NE(text.find(std::string(32, '~') + "\r\n"), std::string::npos);
}

TEST_F(SyncTest, DumpShareWritesTheBlock) {
  COsSync empty, sync;
  // Dump files are numbered in call order, so this first call writes ossync001.txt. An object that
  // was never created has no group to show.
  empty.DumpShare("");
  EXPECT_NE(testsupport::ReadFile(Path("ossync001.txt")).find("We don't have a pointer to a group object..."),
            std::string::npos);
  ASSERT_EQ(sync.MutexCreate("dumped", "box"), OS_STS_SUCCESS);
  ASSERT_EQ(sync.MutexClaim(0), OS_STS_SUCCESS);
  // The second call writes number 002, with the label appended after an underscore.
  sync.DumpShare("label");
  std::string text = testsupport::ReadFile(Path("ossync002_label.txt"));
  // The header shows the path of the group file the block belongs to.
  for (const std::string& part : {std::string("OsSyncPublic(") + Path("group_box") + ")", std::string("Group"),
                                  std::string("Mutex"), std::string("dumped"), std::string("Create"),
                                  std::string("vu64Mutex.........1")}) {
    EXPECT_NE(text.find(part), std::string::npos) << part;
  }
  // A label containing ".." must not place the dump outside the test directory.
  sync.DumpShare("../out");
  EXPECT_FALSE(testsupport::FileExists(testsupport::RootPath("out.txt")));
}

}  // namespace
