// Saves that a rename cannot complete: a disk without room for two copies, a bind-mounted file.
// Each is written in place instead. Linux only: the cases are mounts, made in a mount namespace
// of a child's own, so nothing outside the test sees them.
#ifdef __linux__

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <inic/ini/ini_file.h>
#include <inic/stg/stream_length_error.h>
#include <inic/tests/run_process.h>
#include <inic/tests/test_support.h>

namespace {

namespace fs = std::filesystem;

// Shares the child's exit status with the count of failures, so it has to stay above any count a
// test can reach. The largest is 18: two link states, three savers and three checks each in the
// test of the save that does not fit.
constexpr int kCannotMount = 77;

// Runs check in a child with a mount namespace of its own; its count of failures, or
// kCannotMount when the system does not let the test mount.
int InOwnMounts(const std::function<int()>& check) {
  // The mounts go away with the child, so a check that reads through a mount has to run inside it;
  // the parent sees only the status.
  return test::WaitProcess(test::StartChild([&] {
    // A new namespace starts as a copy whose mounts may still propagate to the one it came from.
    // Making the whole tree private, before anything is mounted, stops that.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return kCannotMount;
    }
    return check();
  }));
}

// A document of one section whose compiled file takes about keys * 100 bytes.
std::string Text(int keys) {
  std::string text = "\xEF\xBB\xBF[s]\n";
  // Counting from 10000 keeps each key at six characters, k10000 to k16999 for 7000 keys, so the
  // size grows evenly with keys.
  for (int k = 0; k < keys; ++k)
    text += "k" + std::to_string(10000 + k) + "=" + std::string(40, 'v') + "\n";
  return text;
}

// The values are also indexes into expected_ and suffixes of directory names, so their order must
// match the order in which SetUp fills expected_.
enum class Saver { binary, text, executable };

// Saves the document of input at file; 0 when it saved.
int Save(Saver saver, const fs::path& input, const fs::path& file) {
  if (saver == Saver::executable) {
    return test::RunProcess(INIC_EXECUTABLE, {input.native(), file.native()}, input.parent_path())
        .status;
  }
  CRaIniFile document;
  // Neither 0 nor 1, so a document that did not load cannot pass for a save that was refused.
  if (!document.Open(test::WidePath(input).c_str())) return 9;
  if (saver == Saver::text)
    return document.SaveAs(test::WidePath(file).c_str(), true, nullptr) ? 0 : 1;
  // This exception and a false from SaveAs both become 1, which lets the tests expect one status
  // for a refused save whichever saver ran.
  try {
    document.SaveBinary(test::WidePath(file).c_str());
    return 0;
  } catch (const kel::stg::stream_length_error&) {
    return 1;
  }
}

// A gtest failure recorded in a forked child would be lost with it, so the child prints what
// failed and adds the 1 returned here to its exit status.
int Expect(bool holds, const char* what) {
  if (!holds) std::fprintf(stderr, "not so: %s\n", what);
  return holds ? 0 : 1;
}

class SaveOnMounts : public ::testing::Test {
 protected:
  void SetUp() override {
    test::WriteBytes(dir_ / "in.ini", Text(5000));
    // Both savers write the same path, so each result is read back before the next save replaces
    // it.
    for (const Saver saver : {Saver::binary, Saver::text}) {
      ASSERT_EQ(Save(saver, dir_ / "in.ini", references_ / "out"), 0);
      expected_.push_back(test::ReadBytes(references_ / "out"));
    }
    expected_.push_back(expected_[0]);  // the executable writes what SaveBinary does
  }

  test::ScratchDir dir_;
  // Kept apart from dir_, whose whole listing the bind mount test compares at its end.
  test::ScratchDir references_;
  std::vector<std::string> expected_;
};

TEST_F(SaveOnMounts, DiskWithoutRoomForTwoCopiesIsWrittenInPlace) {
  const int failures = InOwnMounts([&] {
    int failed = 0;
    for (const Saver saver : {Saver::binary, Saver::text, Saver::executable}) {
      const fs::path small = dir_ / ("small" + std::to_string(static_cast<int>(saver)));
      fs::create_directory(small);
      if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=1m") != 0) return kCannotMount;
      // Leaves at most 424 KiB of the 1 MiB disk. The new file, about 500,000 bytes, fits there
      // alone but not beside this one.
      test::WriteBytes(small / "doc", std::string(600 << 10, 'o'));
      const std::string& expected = expected_[static_cast<std::size_t>(saver)];
      // Guards the premise: were the new file small enough to fit beside the old one, a plain
      // replacement would succeed and the case would show nothing.
      failed +=
          Expect(expected.size() > (1 << 20) - (600 << 10), "the new file takes the room left");
      failed += Expect(Save(saver, dir_ / "in.ini", small / "doc") == 0, "saved");
      failed += Expect(test::ReadBytes(small / "doc") == expected, "the new content in place");
      failed += Expect(std::distance(fs::directory_iterator(small), fs::directory_iterator()) == 1,
                       "no temporary left");
    }
    return failed;
  });
  if (failures == kCannotMount) GTEST_SKIP() << "the system does not let the test mount";
  EXPECT_EQ(failures, 0);
}

TEST_F(SaveOnMounts, SaveThatDoesNotFitKeepsTheEarlierFile) {
  // A compiled file of about 1.2 MB, more than the whole disk.
  test::WriteBytes(dir_ / "big.ini", Text(12000));
  const std::string old(400 << 10, 'o');
  const int failures = InOwnMounts([&] {
    int failed = 0;
    for (const bool linked : {false, true}) {
      for (const Saver saver : {Saver::binary, Saver::text, Saver::executable}) {
        const fs::path small =
            dir_ / ("full" + std::to_string(linked) + std::to_string(static_cast<int>(saver)));
        fs::create_directory(small);
        if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=1m") != 0) return kCannotMount;
        test::WriteBytes(small / "doc", old);
        // A second name makes the save write in place, so the old content must survive on that
        // path as well as on the one that replaces the file.
        if (linked) fs::create_hard_link(small / "doc", small / "other");
        const std::string what = std::string(linked ? "hard-linked, " : "replaceable, ") +
                                 (saver == Saver::binary ? "SaveBinary"
                                  : saver == Saver::text ? "SaveTextFile"
                                                         : "inic");
        // Exactly 1, since any other nonzero status, such as 9 for an input that did not load, is
        // not a refusal.
        failed +=
            Expect(Save(saver, dir_ / "big.ini", small / "doc") == 1, (what + ": refused").c_str());
        failed += Expect(test::ReadBytes(small / "doc") == old,
                         (what + ": the earlier file unchanged").c_str());
        failed += Expect(test::Listing(small) == (linked ? std::vector<std::string>{"doc", "other"}
                                                         : std::vector<std::string>{"doc"}),
                         (what + ": no temporary left").c_str());
      }
    }
    return failed;
  });
  if (failures == kCannotMount) GTEST_SKIP() << "the system does not let the test mount";
  EXPECT_EQ(failures, 0);
}

TEST_F(SaveOnMounts, BindMountedFileIsWrittenInPlace) {
  const int failures = InOwnMounts([&] {
    int failed = 0;
    for (const Saver saver : {Saver::binary, Saver::text, Saver::executable}) {
      const std::string n = std::to_string(static_cast<int>(saver));
      const fs::path source = dir_ / ("source" + n);
      const fs::path mounted = dir_ / ("mounted" + n);
      test::WriteBytes(source, "old");
      // A bind mount of a file needs an existing file to cover. Its own content stays hidden while
      // the mount lasts.
      test::WriteBytes(mounted, "");
      // The kernel does not let a rename replace a mount point, which leaves writing through it as
      // the only way to save here.
      if (::mount(source.c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        return kCannotMount;
      }
      failed += Expect(Save(saver, dir_ / "in.ini", mounted) == 0, "saved");
      const std::string& expected = expected_[static_cast<std::size_t>(saver)];
      failed += Expect(test::ReadBytes(mounted) == expected, "the new content at the mount");
      // Both paths name one file while mounted, so a save that had put a new file in place would
      // leave the old bytes here.
      failed += Expect(test::ReadBytes(source) == expected, "and so in the mounted file");
    }
    return failed;
  });
  if (failures == kCannotMount) GTEST_SKIP() << "the system does not let the test mount";
  EXPECT_EQ(failures, 0);
  // Each saved file stands alone beside the input: nothing else was left.
  std::vector<std::string> names;
  // Runs in the parent, where the mounts never existed, but the directory itself is shared with
  // the child, so a temporary left there would show.
  for (const auto& entry : fs::directory_iterator(dir_.path()))
    names.push_back(entry.path().filename());
  // Directory iteration has no fixed order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"in.ini", "mounted0", "mounted1", "mounted2",
                                             "source0", "source1", "source2"}));
}

}  // namespace

#endif
