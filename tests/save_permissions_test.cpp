// Saving over files as the kernel would let the caller write them: refused where the caller may
// not write, in place where a replacement would change the file, a replacement that keeps owner,
// group, mode and attributes otherwise. The same for SaveBinary, SaveTextFile and the executable.
// POSIX only: the cases are made of owners, modes and links; run as root, the saves that must be
// unprivileged run in a child that drops to an unprivileged id.
#ifndef _WIN32

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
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

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;
const std::string kOld = "the file as it stood before the save";
const std::string kInput = "\xFF\xFE" + test::Utf16LeBytes(u"[s]\r\na=1\r\n");

// The inic executable in a directory every user can reach, wherever the build lives (a checkout
// in a private directory would make the unprivileged child fail to start it), with the shared
// libraries of a shared build beside it.
struct Executable {
  std::string path;
  std::vector<std::string> environment;
};
Executable g_inic;

Executable ReachableCopy(const fs::path& place) {
  const fs::path built = INIC_EXECUTABLE;
  fs::copy_file(built, place / "inic", fs::copy_options::overwrite_existing);
  const fs::path tree = built.parent_path().parent_path();
  for (const auto& entry :
       fs::recursive_directory_iterator(tree, fs::directory_options::skip_permission_denied)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("lib") && name.find(".so") != std::string::npos &&
        !fs::is_directory(entry.path()) && !fs::exists(place / name)) {
      fs::copy_file(entry.path(), place / name);
    }
  }
  return {(place / "inic").native(), {"LD_LIBRARY_PATH=" + place.native()}};
}

enum class Saver { binary, text, executable };
const Saver kSavers[] = {Saver::binary, Saver::text, Saver::executable};

const char* NameOf(Saver saver) {
  switch (saver) {
    case Saver::binary:
      return "SaveBinary";
    case Saver::text:
      return "SaveTextFile";
    case Saver::executable:
      return "inic";
  }
  return "?";
}

// Saves a small document at file the saver's way: 0 when it saved, 1 when it failed or refused.
// The executable reads input and leaves its standard error in *err.
int Save(Saver saver, const fs::path& file, const fs::path& input, std::string* err = nullptr) {
  CRaIniFile document;
  if (!document.LoadFromMemory(kInput.data(), static_cast<std::uint32_t>(kInput.size()))) return 9;
  switch (saver) {
    case Saver::binary:
      try {
        document.SaveBinary(test::WidePath(file).c_str());
        return 0;
      } catch (const kel::stg::stream_length_error&) {
        return 1;
      }
    case Saver::text:
      return document.SaveAs(test::WidePath(file).c_str(), true, nullptr) ? 0 : 1;
    case Saver::executable: {
      const test::ProcessResult result =
          test::RunProcess(g_inic.path, {input.native(), file.native()}, input.parent_path(),
                           {.environment = g_inic.environment});
      if (err != nullptr) *err = result.err;
      return result.status;
    }
  }
  return 9;
}

// Runs step in a child process with the ids of an unprivileged user; its result, or 125 when the
// ids could not be taken.
int AsNobody(const std::function<int()>& step) {
  return test::WaitProcess(test::StartChild([&] {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0) {
      return 125;
    }
    return step();
  }));
}

struct stat StatOf(const fs::path& path) {
  struct stat info = {};
  ::lstat(path.c_str(), &info);
  return info;
}

class SavePermissions : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to drop to an unprivileged id";
    test::WriteBytes(dir_ / "in.ini", kInput);
    ::chmod(dir_.path().c_str(), 0755);
    ::chmod(programs_.path().c_str(), 0755);
    g_inic = ReachableCopy(programs_.path());
    // What each saver writes, for the content expected after a save.
    for (const Saver saver : kSavers) {
      const fs::path reference = references_ / NameOf(saver);
      ASSERT_EQ(Save(saver, reference, dir_ / "in.ini"), 0) << NameOf(saver);
      expected_.push_back(test::ReadBytes(reference));
    }
  }

  // A directory of its own for one case, owned as given.
  fs::path Place(const char* name, uid_t owner, mode_t mode) {
    const fs::path place = dir_ / name;
    fs::create_directory(place);
    EXPECT_EQ(::chown(place.c_str(), owner, owner == 0 ? 0 : kNogroup), 0);
    EXPECT_EQ(::chmod(place.c_str(), mode), 0);
    return place;
  }

  void Make(const fs::path& file, uid_t owner, gid_t group, mode_t mode) {
    test::WriteBytes(file, kOld);
    ASSERT_EQ(::chown(file.c_str(), owner, group), 0);
    ASSERT_EQ(::chmod(file.c_str(), mode), 0);
  }

  const std::string& Expected(Saver saver) const {
    return expected_[static_cast<std::size_t>(saver)];
  }

  test::ScratchDir dir_;
  test::ScratchDir references_;
  test::ScratchDir programs_;
  std::vector<std::string> expected_;
};

TEST_F(SavePermissions, ReadOnlyFileOfTheCallerIsRefusedAndUnchanged) {
  for (const Saver saver : kSavers) {
    SCOPED_TRACE(NameOf(saver));
    // In a directory the caller may write, where a rename would have replaced the file.
    const fs::path place = Place(NameOf(saver), kNobody, 0755);
    Make(place / "doc", kNobody, kNogroup, 0444);
    const struct stat before = StatOf(place / "doc");
    test::ScratchDir log;
    ::chmod(log.path().c_str(), 0777);
    const int status = AsNobody([&] {
      std::string err;
      const int result = Save(saver, place / "doc", dir_ / "in.ini", &err);
      test::WriteBytes(log / "err", err);
      return result;
    });
    ASSERT_NE(status, 125) << "cannot take the ids of an unprivileged user";
    EXPECT_EQ(status, 1);
    EXPECT_EQ(test::ReadBytes(place / "doc"), kOld);
    EXPECT_EQ(StatOf(place / "doc").st_ino, before.st_ino);
    EXPECT_EQ(StatOf(place / "doc").st_mode, before.st_mode);
    EXPECT_EQ(test::Listing(place), std::vector<std::string>{"doc"});
    if (saver == Saver::executable) {
      EXPECT_EQ(test::ReadBytes(log / "err"),
                "inic: cannot write " + (place / "doc").native() + ": Permission denied\n");
    }
  }
}

TEST_F(SavePermissions, WritableFileInADirectoryTheCallerMayNotWriteIsWrittenInPlace) {
  for (const Saver saver : kSavers) {
    SCOPED_TRACE(NameOf(saver));
    const fs::path place = Place(NameOf(saver), 0, 0755);
    Make(place / "doc", kNobody, kNogroup, 0644);
    const struct stat before = StatOf(place / "doc");
    const int status = AsNobody([&] { return Save(saver, place / "doc", dir_ / "in.ini"); });
    ASSERT_NE(status, 125) << "cannot take the ids of an unprivileged user";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(test::ReadBytes(place / "doc"), Expected(saver));
    EXPECT_EQ(StatOf(place / "doc").st_ino, before.st_ino);
    EXPECT_EQ(test::Listing(place), std::vector<std::string>{"doc"});
  }
}

TEST_F(SavePermissions, HardLinkedFileStaysOneFile) {
  for (const Saver saver : kSavers) {
    SCOPED_TRACE(NameOf(saver));
    const fs::path place = Place(NameOf(saver), kNobody, 0755);
    Make(place / "doc", kNobody, kNogroup, 0644);
    fs::create_hard_link(place / "doc", place / "other");
    const int status = AsNobody([&] { return Save(saver, place / "doc", dir_ / "in.ini"); });
    ASSERT_NE(status, 125) << "cannot take the ids of an unprivileged user";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(test::ReadBytes(place / "other"), Expected(saver));
    EXPECT_EQ(StatOf(place / "doc").st_ino, StatOf(place / "other").st_ino);
    EXPECT_EQ(StatOf(place / "doc").st_nlink, 2u);
    EXPECT_EQ(test::Listing(place), (std::vector<std::string>{"doc", "other"}));
  }
}

TEST_F(SavePermissions, RootSavingOverAnotherUsersFileKeepsOwnerGroupModeAndAttributes) {
  const char* attribute = "user.origin";
  const std::string value = "kept";
  for (const Saver saver : kSavers) {
    SCOPED_TRACE(NameOf(saver));
    const fs::path place = Place(NameOf(saver), 0, 0755);
    // Set-user-id, which stays because the owner does.
    Make(place / "doc", kNobody, kNogroup, 04750);
    const bool attributes =
        ::setxattr((place / "doc").c_str(), attribute, value.data(), value.size(), 0) == 0;
    if (!attributes) {
      ASSERT_EQ(errno, ENOTSUP);
    }
    const struct stat before = StatOf(place / "doc");
    EXPECT_EQ(Save(saver, place / "doc", dir_ / "in.ini"), 0);
    const struct stat after = StatOf(place / "doc");
    EXPECT_EQ(test::ReadBytes(place / "doc"), Expected(saver));
    EXPECT_NE(after.st_ino, before.st_ino);  // replaced, not written in place
    EXPECT_EQ(after.st_uid, kNobody);
    EXPECT_EQ(after.st_gid, kNogroup);
    EXPECT_EQ(after.st_mode & 07777, 04750u);
    if (attributes) {
      char got[16] = {};
      EXPECT_EQ(::getxattr((place / "doc").c_str(), attribute, got, sizeof got),
                static_cast<ssize_t>(value.size()));
      EXPECT_EQ(std::string(got), value);
    }
    EXPECT_EQ(test::Listing(place), std::vector<std::string>{"doc"});
  }
}

TEST_F(SavePermissions, LinkInAStickyDirectoryIsNotFollowedWhereTheKernelForbidsIt) {
  if (test::ReadBytes("/proc/sys/fs/protected_symlinks").rfind('1', 0) != 0) {
    GTEST_SKIP() << "fs.protected_symlinks is off: the kernel follows such links";
  }
  const fs::path shared = Place("shared", 0, 01777);  // as /tmp
  const fs::path elsewhere = Place("elsewhere", 0, 0755);
  for (const Saver saver : kSavers) {
    SCOPED_TRACE(NameOf(saver));
    const fs::path target = elsewhere / NameOf(saver);
    const fs::path link = shared / NameOf(saver);
    Make(target, 0, 0, 0644);
    fs::create_symlink(target, link);
    ASSERT_EQ(::lchown(link.c_str(), kNobody, kNogroup), 0);  // planted by another user
    EXPECT_EQ(Save(saver, link, dir_ / "in.ini"), 1);
    EXPECT_EQ(test::ReadBytes(target), kOld);
    EXPECT_TRUE(fs::is_symlink(link));
  }
}

TEST_F(SavePermissions, FilePlantedInAStickyDirectoryIsRefusedWhereTheKernelForbidsIt) {
  if (test::ReadBytes("/proc/sys/fs/protected_regular").find_first_of("12") != 0) {
    GTEST_SKIP() << "fs.protected_regular is 0: the kernel lets root open such files";
  }
  const fs::path shared = Place("shared", 0, 01777);  // as /tmp
  for (const Saver saver : kSavers) {
    SCOPED_TRACE(NameOf(saver));
    const fs::path planted = shared / NameOf(saver);
    Make(planted, kNobody, kNogroup, 0666);  // by another user, for anyone to write
    EXPECT_EQ(Save(saver, planted, dir_ / "in.ini"), 1);
    EXPECT_EQ(test::ReadBytes(planted), kOld);
  }
}

}  // namespace

#endif
