/*
 * Runs FileReplacement through open, write and commit or abandon on real files, and judges it by
 * what is left on disk. Most tests follow one path: Open names the target, Write sends bytes
 * through the handle, Commit publishes them, and then contents, directory listing, mode or inode
 * are compared. Regular targets are expected to be swapped by a rename, while devices, fifos and
 * files with a second hard link are written in place. FileCallRecorder supplies the order of the
 * durable steps and holds one save while another runs.
 */
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include <inic/platform/file_api.h>
#include <inic/platform/file_replacement.h>
#include <inic/tests/file_call_recorder.h>
#include <inic/tests/platform_expectations.h>
#include <inic/tests/test_support.h>

namespace {

namespace fs = std::filesystem;
using inic::platform::FileReplacement;

// Takes in names of every kind, one level deep, so a leftover temporary shows whatever it is
// called. The set makes comparisons independent of the order in which the directory is read.
std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.insert(entry.path().filename().string());
  return names;
}

// A failed ASSERT here returns only from this helper. The calling test goes on to its next
// statement with the failure recorded.
void Write(FileReplacement& out, std::string_view bytes) {
  std::uint32_t written = 0;
  ASSERT_TRUE(inic::platform::WriteFile(
      out.handle(), bytes.data(), static_cast<std::uint32_t>(bytes.size()), &written, nullptr));
}

// Follows symbolic links, so for a link this is the mode of the file it names.
fs::perms ModeOf(const fs::path& file) {
  return fs::status(file).permissions() & fs::perms::mask;
}

class FileReplacementTest : public ::testing::Test {
 protected:
  test::ScratchDir dir_;
};

TEST_F(FileReplacementTest, TargetChangesOnlyAtCommit) {
  test::WriteBytes(dir_ / "doc.bin", "old");
  FileReplacement out;
  ASSERT_TRUE(out.Open(dir_.Wide("doc.bin").c_str(), 0));
  Write(out, "new content");
  EXPECT_EQ(test::ReadBytes(dir_ / "doc.bin"), "old");
  EXPECT_EQ(Listing(dir_.path()).size(), 2u);  // the temporary stands beside the target
  EXPECT_TRUE(out.Commit());
  EXPECT_EQ(test::ReadBytes(dir_ / "doc.bin"), "new content");
  EXPECT_EQ(Listing(dir_.path()), std::set<std::string>{"doc.bin"});
}

TEST_F(FileReplacementTest, AbandonedReplacementLeavesTheDirectoryAsItWas) {
  struct Case {
    const char* what;
    bool existing;
    bool explicit_abandon;
  };
  const Case cases[] = {{"existing, abandoned", true, true},
                        {"existing, destroyed", true, false},
                        {"new, destroyed", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A directory for each case, so that nothing an earlier case left can enter the listing taken
    // before Open.
    const test::ScratchDir dir;
    if (c.existing) test::WriteBytes(dir / "doc.bin", "old");
    const auto before = Listing(dir.path());
    {
      // The inner block ends the replacement's life before the listing is compared, which is what
      // tests the destructor in the cases without an explicit Abandon.
      FileReplacement out;
      ASSERT_TRUE(out.Open(dir.Wide("doc.bin").c_str(), 0));
      Write(out, "partial");
      if (c.explicit_abandon) {
        out.Abandon();
        EXPECT_EQ(out.handle(), inic::platform::INVALID_HANDLE_VALUE);
      }
    }
    EXPECT_EQ(Listing(dir.path()), before);
    if (c.existing) {
      EXPECT_EQ(test::ReadBytes(dir / "doc.bin"), "old");
    }
  }
}

TEST_F(FileReplacementTest, NewFileGetsTheUsualModeAndAnExistingOneKeepsItsOwn) {
  SKIP_UNLESS_PLATFORM_HAS(permission_bits);
  test::WriteBytes(dir_ / "usual.bin", "");  // made as every program makes a file
  {
    FileReplacement out;
    ASSERT_TRUE(out.Open(dir_.Wide("new.bin").c_str(), 0));
    ASSERT_TRUE(out.Commit());
    EXPECT_EQ(ModeOf(dir_ / "new.bin"), ModeOf(dir_ / "usual.bin"));
  }
  test::WriteBytes(dir_ / "kept.bin", "old");
  // This is 0640, unlike the 0644 that the common umask of 022 gives a new file, so losing the old
  // mode would show there.
  const auto mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  fs::permissions(dir_ / "kept.bin", mode);
  FileReplacement out;
  ASSERT_TRUE(out.Open(dir_.Wide("kept.bin").c_str(), 0));
  ASSERT_TRUE(out.Commit());
  EXPECT_EQ(ModeOf(dir_ / "kept.bin"), mode);
}

TEST_F(FileReplacementTest, SymbolicLinksAreFollowedToTheFileTheyName) {
  SKIP_UNLESS_PLATFORM_HAS(symbolic_links);
  fs::create_directory(dir_ / "real");
  test::WriteBytes(dir_ / "real" / "doc.bin", "old");
  fs::create_symlink("real/doc.bin", dir_ / "link.bin");       // relative to the link's directory
  fs::create_symlink("real/none.bin", dir_ / "dangling.bin");  // names a file yet to be made
#ifndef _WIN32
  // A rename brings in another inode, while writing in place keeps the old one. The old file still
  // exists while its temporary is made, so the two cannot share a number.
  const auto inode = [&] {
    struct stat info = {};
    ::stat((dir_ / "real" / "doc.bin").c_str(), &info);
    return info.st_ino;
  };
  const auto before = inode();
#endif
  for (const char* link : {"link.bin", "dangling.bin"}) {
    SCOPED_TRACE(link);
    FileReplacement out;
    ASSERT_TRUE(out.Open(dir_.Wide(link).c_str(), 0));
    // The link's own name serves as the content, so each target must hold the bytes saved through
    // its own link.
    Write(out, link);
    ASSERT_TRUE(out.Commit());
    EXPECT_TRUE(fs::is_symlink(dir_ / link));
    EXPECT_EQ(test::ReadBytes(dir_ / link), link);
  }
#ifndef _WIN32
  // Replaced beside itself, as a file named directly would be, not written in place.
  EXPECT_NE(inode(), before);
#endif
  EXPECT_EQ(Listing(dir_ / "real"), (std::set<std::string>{"doc.bin", "none.bin"}));
}

TEST_F(FileReplacementTest, DevicesAreWrittenInPlace) {
  FileReplacement out;
  ASSERT_TRUE(out.Open(test::kPlatform.null_device, 0));
  Write(out, "discarded");
  EXPECT_TRUE(out.Commit());
  EXPECT_FALSE(fs::is_regular_file(test::kPlatform.null_device));  // not renamed over
}

TEST_F(FileReplacementTest, FifosAreWrittenInPlace) {
  SKIP_UNLESS_PLATFORM_HAS(fifos);
#ifndef _WIN32
  const auto fifo = dir_ / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The reader comes first and does not block: opening a fifo for reading with O_NONBLOCK succeeds
  // without a writer, whereas a plain open for writing would wait for a reader.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  {
    FileReplacement out;
    ASSERT_TRUE(out.Open(test::WidePath(fifo).c_str(), 0));
    Write(out, "through");
    EXPECT_TRUE(out.Commit());
  }
  // Zero-filled and longer than the 7 bytes of "through", so the text is still terminated when it
  // is made into a string below.
  char got[16] = {};
  EXPECT_EQ(::read(reader, got, sizeof got), 7);
  ::close(reader);
  EXPECT_EQ(std::string(got), "through");
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(Listing(dir_.path()), std::set<std::string>{"pipe"});
#endif
}

TEST_F(FileReplacementTest, FailuresLeaveNoTemporaryBehind) {
  FileReplacement missing;
  EXPECT_FALSE(missing.Open(dir_.Wide("no/such/doc.bin").c_str(), 0));
  EXPECT_EQ(missing.handle(), inic::platform::INVALID_HANDLE_VALUE);
  EXPECT_FALSE(missing.Commit());

  // A rename that fails, here over a directory that took the target's place meanwhile.
  FileReplacement out;
  ASSERT_TRUE(out.Open(dir_.Wide("doc.bin").c_str(), 0));
  Write(out, "new");
  // Made only after Open, which therefore sees no target; the obstacle is first met by the rename
  // in Commit.
  fs::create_directory(dir_ / "doc.bin");
  test::WriteBytes(dir_ / "doc.bin" / "inside", "x");
  EXPECT_FALSE(out.Commit());
  EXPECT_EQ(Listing(dir_.path()), std::set<std::string>{"doc.bin"});
  EXPECT_TRUE(fs::is_directory(dir_ / "doc.bin"));
}

TEST_F(FileReplacementTest, TargetWithTheLongestNameCanBeReplaced) {
  // Common file systems allow names of at most 255 bytes, so a temporary named by adding to the
  // target's name would not fit.
  const std::string name(255, 'n');
  test::WriteBytes(dir_ / name, "old");
  FileReplacement out;
  ASSERT_TRUE(out.Open(dir_.Wide(name).c_str(), 0));
  Write(out, "new");
  ASSERT_TRUE(out.Commit());
  EXPECT_EQ(test::ReadBytes(dir_ / name), "new");
  EXPECT_EQ(Listing(dir_.path()), std::set<std::string>{name});
}

TEST_F(FileReplacementTest, FileReachesTheDiskBeforeItsNameAndTheNameBeforeCommitReturns) {
  SKIP_UNLESS_PLATFORM_HAS(permission_bits);  // the steps are the POSIX side's
  test::WriteBytes(dir_ / "old.bin", "old");
  test::WriteBytes(dir_ / "linked.bin", "old");
  fs::create_hard_link(dir_ / "linked.bin", dir_ / "other.bin");
  using Steps = std::vector<std::string>;
  const struct {
    const char* name;
    Steps steps;
  } cases[] = {
      {"new.bin", {"flush file", "rename", "flush directory"}},
      {"old.bin", {"flush file", "rename", "flush directory"}},
      {"linked.bin", {"in place", "flush file"}},  // a replacement would split the link
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the replacement, so it outlives it and catches all its calls. A new recorder
    // for each case also starts with an empty log.
    test::FileCallRecorder recorder;
    FileReplacement out;
    ASSERT_TRUE(out.Open(dir_.Wide(c.name).c_str(), 0));
    Write(out, "new");
    ASSERT_TRUE(out.Commit());
    // The recorder keeps C strings; converting them compares their text rather than their
    // addresses.
    EXPECT_EQ(Steps(recorder.steps().begin(), recorder.steps().end()), c.steps);
    EXPECT_EQ(test::ReadBytes(dir_ / c.name), "new");
  }
  // The second name must show the new bytes too; a rename over linked.bin would have left "old"
  // here.
  EXPECT_EQ(test::ReadBytes(dir_ / "other.bin"), "new");
}

#ifndef _WIN32
TEST_F(FileReplacementTest, InPlaceSavesOfOneFileTakeTurns) {
  // A second name makes every save of the file one in place.
  test::WriteBytes(dir_ / "doc.bin", "old");
  fs::create_hard_link(dir_ / "doc.bin", dir_ / "other.bin");
  // Different letters and lengths expose a mix: if the second save finished during the pause, the
  // first would then put 1000 a's over its 3000 b's and leave 2000 b's behind them.
  const std::string shorter(1000, 'a');
  const std::string longer(3000, 'b');
  const auto save = [&](const std::string& bytes) {
    FileReplacement out;
    std::uint32_t written = 0;
    return out.Open(dir_.Wide("doc.bin").c_str(), bytes.size()) &&
           out.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &written) &&
           out.Commit();
  };
  test::FileCallRecorder recorder;
  // Atomic because the paused thread polls it while the second thread sets it. second_saved can be
  // a plain bool, as it is read only after the join.
  std::atomic<bool> second_done = false;
  bool second_saved = false;
  bool done_while_paused = false;
  std::thread second;
  // The first save, held right after its truncate, lets a second one start and waits a while
  // for it: a second save that could finish meanwhile would write into the first.
  recorder.PauseAfterTruncate([&] {
    // The recorder takes the pause out before running it, so the truncate of this second save does
    // not pause again.
    second = std::thread([&] {
      second_saved = save(longer);
      second_done = true;
    });
    // The wait has to be bounded: the second save is expected to wait for the first, which is
    // itself held here, so waiting for it without a limit would never end.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (!second_done && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    done_while_paused = second_done;
  });
  const bool first_saved = save(shorter);
  // The thread is started only inside the pause. Had no truncate happened, it would not be
  // joinable and join would throw.
  ASSERT_TRUE(second.joinable());
  second.join();
  EXPECT_TRUE(first_saved);
  EXPECT_TRUE(second_saved);
  EXPECT_FALSE(done_while_paused);
  EXPECT_EQ(test::ReadBytes(dir_ / "other.bin"), longer);
}
#endif

TEST_F(FileReplacementTest, PathsUpToTheSystemLimitCanBeWritten) {
  SKIP_UNLESS_PLATFORM_HAS(raw_byte_names);  // a limit in bytes, far beyond MAX_PATH
  // The longest paths the system takes, whose temporaries' paths would not fit.
  for (const std::size_t length :
       {std::size_t{4082}, std::size_t{4090}, std::size_t{PATH_MAX - 1}}) {
    SCOPED_TRACE(length);
    // Adds 201 bytes a round and stops while 21 to 221 remain for the file name, within the
    // 255-byte limit. For length 4095 and a 50-byte scratch path, 20 rounds give 4070, and the
    // name gets 4095 - 4070 - 1 = 24 bytes.
    fs::path path = dir_.path();
    while (path.native().size() + 1 + 200 + 1 + 20 < length) path /= std::string(200, 'd');
    fs::create_directories(path);
    path /= std::string(length - path.native().size() - 1, 'f');
    ASSERT_EQ(path.native().size(), length);
    // The first pass creates the file and the second replaces the one just made, so both kinds of
    // save run at each length.
    for (const bool existing : {false, true}) {
      FileReplacement out;
      ASSERT_TRUE(out.Open(test::WidePath(path).c_str(), 0)) << inic::platform::GetLastError();
      Write(out, existing ? "second" : "first");
      ASSERT_TRUE(out.Commit());
      EXPECT_EQ(test::ReadBytes(path), existing ? "second" : "first");
    }
    EXPECT_EQ(Listing(path.parent_path()), std::set<std::string>{path.filename().string()});
    // Every directory in the chain has this same name, so removing the outermost one clears them
    // all before the next length.
    fs::remove_all(dir_ / std::string(200, 'd'));
  }
}

}  // namespace
