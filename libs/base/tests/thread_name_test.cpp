/*
 * Names threads and compares two views of the name: the full text that current_thread_name gives
 * inside the program, and the shorter one the system holds, read back through pthread_getname_np.
 * The first test checks the cutting function alone. The others start a thread, collect what it saw
 * in locals captured by reference, and assert only after join, when those locals can be read
 * without a race.
 */
#include "zorva/base/thread_name.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <string>

namespace zorva::base {
namespace {

// Answers for the calling thread, so it has to run inside the thread under test. A failed read
// gives "<error>", which matches no expected name, so it cannot pass for an empty one.
std::string os_name_of_this_thread() {
  char buffer[64] = {};
  if (pthread_getname_np(pthread_self(), buffer, sizeof buffer) != 0) return "<error>";
  return buffer;
}

TEST(ThreadName, OsNameIsCutToFifteenBytesOnSequenceBoundaries) {
  struct Case {
    std::string full;
    std::string os;
  };
  // "catalog-snapshot" has 16 bytes and loses its last letter, while "exactly-15-byte" fills the
  // limit and stays whole.
  const Case cases[] = {
      {"", ""},
      {"catalog-snapshot", "catalog-snapsho"},
      {"control-accept", "control-accept"},
      {"exactly-15-byte", "exactly-15-byte"},
      {"zorva-preview-write", "zorva-preview-w"},
      // "é" at bytes 14-15 would be split by a plain 15-byte cut.
      {"abcdefghijklmn\u00e9z", "abcdefghijklmn"},
      // A 3-byte character ending exactly at byte 15 stays.
      {"abcdefghijkl\u20acz", "abcdefghijkl\u20ac"},
      // 4-byte characters: three fit in 12 bytes, the fourth would straddle.
      {"\U0001F4F7\U0001F4F7\U0001F4F7\U0001F4F7", "\U0001F4F7\U0001F4F7\U0001F4F7"},
  };
  for (const auto& c : cases) EXPECT_EQ(os_thread_name(c.full), c.os) << c.full;
}

TEST(ThreadName, SpawnNamedSetsFullAndOsName) {
  struct Seen {
    std::string full, os;
  };
  const auto run = [](std::string name) {
    Seen seen;
    // The lambda writes into seen by reference; join comes before the return, so the struct is
    // complete and still alive when the thread uses it.
    spawn_named(std::move(name), [&] {
      seen.full = std::string(current_thread_name());
      seen.os = os_name_of_this_thread();
    }).join();
    return seen;
  };

  const Seen ascii = run("abcdefghijklmnopqrst");  // 20 bytes
  EXPECT_EQ(ascii.full, "abcdefghijklmnopqrst");
  EXPECT_EQ(ascii.os, "abcdefghijklmno");

  // Ten 2-byte letters: a plain 15-byte cut would end inside the eighth.
  const std::string greek = "\u03c6\u03c9\u03c4\u03bf\u03b3\u03c1\u03b1\u03c6\u03af\u03b1";
  const Seen multibyte = run(greek);
  EXPECT_EQ(multibyte.full, greek);
  // Seven letters take 14 bytes, so the system name ends one byte short of the limit.
  EXPECT_EQ(multibyte.os, "\u03c6\u03c9\u03c4\u03bf\u03b3\u03c1\u03b1");
}

TEST(ThreadName, EmptyUntilSetAndPerThread) {
  // Starts as neither expected value, so the check for "" proves that the thread really wrote it.
  std::string inside_before = "unset";
  std::string inside_after;
  std::jthread([&] {
    inside_before = std::string(current_thread_name());
    set_current_thread_name("bn-fetch-lookup");
    inside_after = std::string(current_thread_name());
  }).join();
  EXPECT_EQ(inside_before, "");
  EXPECT_EQ(inside_after, "bn-fetch-lookup");
  EXPECT_NE(current_thread_name(), "bn-fetch-lookup");
}

TEST(ThreadName, RestoringGivesBackBothNamesOfAThreadLentOut) {
  struct Seen {
    std::string full, os;
  };
  const auto lend = [](auto name_first) {
    Seen seen;
    std::jthread([&] {
      name_first();
      // The names are saved before the borrowed one overwrites them, and read again only after the
      // restore.
      const ThreadNames own = current_thread_names();
      set_current_thread_name("bn-demo-scene-3");
      restore_thread_names(own);
      seen = {std::string(current_thread_name()), os_name_of_this_thread()};
    }).join();
    return seen;
  };
  // Named only by the system, as the main thread is: the system's name comes back, not "".
  const Seen plain = lend([] { (void)pthread_setname_np(pthread_self(), "zorva"); });
  EXPECT_EQ(plain.full, "");
  EXPECT_EQ(plain.os, "zorva");
  const Seen named = lend([] { set_current_thread_name("zorva-preview-write"); });
  EXPECT_EQ(named.full, "zorva-preview-write");
  EXPECT_EQ(named.os, "zorva-preview-w");
}

TEST(ThreadName, SpawnNamedPassesStopToken) {
  bool stop_seen = false;
  // The loop ends only once the token reports a stop, so a token not tied to this thread's
  // request_stop would show as a hang in join, not as a failed expectation.
  std::jthread thread = spawn_named("zorva-job-1", [&](std::stop_token stop) {
    while (!stop.stop_requested()) std::this_thread::yield();
    stop_seen = true;
  });
  thread.request_stop();
  thread.join();
  EXPECT_TRUE(stop_seen);
}

}  // namespace
}  // namespace zorva::base
