// Files put in place: each whole, a set together, no name ever missing, the
// permissions of the file replaced, and nothing of our own left behind.  The
// rename of this test program stands in for the system's, so that a test can
// make one of them fail, or kill the program at it.
#include "platform/file_set.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace {

// The number of renames to let through before the next one fails (or kills
// the program); -1: none fails.
std::atomic<int> renames_before_fault{-1};
std::atomic<bool> fault_kills{false};

}  // namespace

extern "C" int rename(const char* from, const char* to) noexcept {
  using Rename = int (*)(const char*, const char*);
  static const Rename real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
  if (renames_before_fault.load() >= 0 && renames_before_fault.fetch_sub(1) == 0) {
    if (fault_kills.load()) std::raise(SIGKILL);
    errno = EIO;
    return -1;
  }
  return real(from, to);
}

namespace windflow {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Every name in the folder, sorted.
std::vector<std::string> entries_of(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

FileStatus commit_texts(const TempDir& dir, const std::vector<std::pair<std::string, std::string>>& files) {
  std::vector<std::unique_ptr<OutputFile>> outputs;
  std::vector<OutputFile*> set;
  for (const auto& [name, text] : files) {
    outputs.push_back(std::make_unique<OutputFile>(dir.file(name)));
    outputs.back()->stream() << text;
    set.push_back(outputs.back().get());
  }
  return commit_together(set);
}

mode_t permissions(const std::string& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_mode & 0777;
}

class FileSet : public ::testing::Test {
 protected:
  void TearDown() override {
    renames_before_fault = -1;
    fault_kills = false;
  }
};

TEST_F(FileSet, ReplacesASetWholeAndLeavesNothingOfItsOwn) {
  TempDir dir;
  ASSERT_TRUE(commit_texts(dir, {{"a.txt", "old a\n"}, {"b.csv", "old b\n"}}).ok());
  ASSERT_TRUE(commit_texts(dir, {{"a.txt", "new a\n"}, {"b.csv", "new b\n"}, {"c.txt", "new c\n"}}).ok());
  EXPECT_EQ(dir.read("a.txt"), "new a\n");
  EXPECT_EQ(dir.read("b.csv"), "new b\n");
  EXPECT_EQ(dir.read("c.txt"), "new c\n");
  EXPECT_EQ(entries_of(dir), (std::vector<std::string>{"a.txt", "b.csv", "c.txt"}));
}

// Each rename of the set fails in turn, over existing files and where a name
// had none, the new name last or first (its rename undone as a removal
// before the others are put back): every file is the one of before (or
// none), and no temporary file, second link or journal stays.
TEST_F(FileSet, AFailedRenamePutsBackTheSetOfBefore) {
  using Texts = std::vector<std::pair<std::string, std::string>>;
  const Texts new_last = {{"a.txt", "new a\n"}, {"b.csv", "new b\n"}, {"c.txt", "new c\n"}};
  const Texts new_first = {{"c.txt", "new c\n"}, {"a.txt", "new a\n"}, {"b.csv", "new b\n"}};
  for (int failing = 0; failing <= 7; ++failing) {  // in each order the journal's rename first, then the three files
    SCOPED_TRACE(failing);
    TempDir dir;
    ASSERT_TRUE(commit_texts(dir, {{"a.txt", "old a\n"}, {"b.csv", "old b\n"}}).ok());
    renames_before_fault = failing % 4;
    const FileStatus status = commit_texts(dir, failing < 4 ? new_last : new_first);
    renames_before_fault = -1;
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.reason, std::strerror(EIO));
    EXPECT_EQ(dir.read("a.txt"), "old a\n");
    EXPECT_EQ(dir.read("b.csv"), "old b\n");
    EXPECT_EQ(entries_of(dir), (std::vector<std::string>{"a.txt", "b.csv"}));
  }
}

// A run killed among its renames leaves every name in place and a journal;
// the next commit of the set completes it and clears what it left.
TEST_F(FileSet, ARunKilledAmongItsRenamesIsCompletedByTheNext) {
  for (int killed_at = 1; killed_at <= 2; ++killed_at) {
    SCOPED_TRACE(killed_at);
    TempDir dir;
    ASSERT_TRUE(commit_texts(dir, {{"a.txt", "old a\n"}, {"b.csv", "old b\n"}}).ok());
    const pid_t child = ::fork();
    if (child == 0) {
      renames_before_fault = killed_at;
      fault_kills = true;
      commit_texts(dir, {{"a.txt", "new a\n"}, {"b.csv", "new b\n"}});
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(dir.read("a.txt"), killed_at == 1 ? "old a\n" : "new a\n");
    EXPECT_EQ(dir.read("b.csv"), "old b\n");
    EXPECT_TRUE(fs::exists(dir.file(".a.txt.journal")));
    ASSERT_TRUE(commit_texts(dir, {{"a.txt", "third a\n"}, {"b.csv", "third b\n"}}).ok());
    EXPECT_EQ(entries_of(dir), (std::vector<std::string>{"a.txt", "b.csv"}));
    EXPECT_EQ(dir.read("b.csv"), "third b\n");
  }
}

// A journal of someone else's making: only renames of this very set, from
// files of our own beside its names, are ever followed.
TEST_F(FileSet, AJournalOfSomeoneElsesMakingMovesAndRemovesNothing) {
  TempDir outside;
  outside.write("victim.txt", "precious\n");
  TempDir dir;
  dir.write("planted.txt", "planted\n");
  ASSERT_TRUE(commit_texts(dir, {{"a.txt", "old a\n"}, {"b.csv", "old b\n"}}).ok());
  auto journal = [](const std::vector<std::string>& fields) {
    std::string text = "windflow: renames of a set of files\n";
    for (const std::string& field : fields) text += field + '\0';
    return text + "end\n";
  };
  const std::vector<std::vector<std::string>> planted = {
      {"", outside.file("victim.txt"), ""},                    // a name outside the set removed
      {dir.file("planted.txt"), dir.file("a.txt"), ""},        // a file not of our pattern moved in
      {dir.file(".b.csv.AbC123"), dir.file("a.txt"), ""},      // our pattern, but of another name
      {"", dir.file("b.csv"), outside.file("victim.txt")}};    // a link to remove outside the folder
  for (const auto& fields : planted) {
    dir.write(".b.csv.AbC123", "planted\n");
    dir.write(".a.txt.journal", journal(fields));
    ASSERT_TRUE(commit_texts(dir, {{"a.txt", "new a\n"}, {"b.csv", "new b\n"}}).ok());
    EXPECT_EQ(outside.read("victim.txt"), "precious\n");
    EXPECT_EQ(dir.read("planted.txt"), "planted\n");
    EXPECT_EQ(dir.read("a.txt"), "new a\n");
    EXPECT_FALSE(fs::exists(dir.file(".a.txt.journal")));
  }
}

TEST_F(FileSet, AFolderAtANameStopsTheSetBeforeAnyRename) {
  TempDir dir;
  ASSERT_TRUE(commit_texts(dir, {{"a.txt", "old a\n"}}).ok());
  fs::create_directory(dir.file("b.csv"));
  const FileStatus status = commit_texts(dir, {{"a.txt", "new a\n"}, {"b.csv", "new b\n"}});
  EXPECT_EQ(status.path, dir.file("b.csv"));
  EXPECT_EQ(status.reason, std::strerror(EISDIR));
  EXPECT_EQ(dir.read("a.txt"), "old a\n");
  EXPECT_EQ(entries_of(dir), (std::vector<std::string>{"a.txt", "b.csv"}));
}

// A file this run has none of: its name goes with the commit, and comes back
// where the commit fails.
TEST_F(FileSet, AWithdrawnFileIsRemovedWithTheCommitOnly) {
  TempDir dir;
  ASSERT_TRUE(commit_texts(dir, {{"a.csv", "old a\n"}, {"a.svg", "old plot\n"}}).ok());
  for (const bool fails : {true, false}) {
    OutputFile svg(dir.file("a.svg"));
    svg.withdraw();
    OutputFile csv(dir.file("a.csv"));
    csv.stream() << "new a\n";
    if (fails) renames_before_fault = 1;  // the journal's rename passes; a.csv's, after the removal, fails
    const FileStatus status = commit_together({&svg, &csv});
    renames_before_fault = -1;
    EXPECT_EQ(status.ok(), !fails);
    EXPECT_EQ(dir.read("a.csv"), fails ? "old a\n" : "new a\n");
    EXPECT_EQ(fs::exists(dir.file("a.svg")), fails);
  }
  EXPECT_EQ(entries_of(dir), (std::vector<std::string>{"a.csv"}));
}

// A reader beside a run that replaces the set over and over never finds a
// name missing, and two runs into one folder both succeed.
TEST_F(FileSet, NoNameIsEverMissingAndRunsBesideEachOtherBothSucceed) {
  TempDir dir;
  ASSERT_TRUE(commit_texts(dir, {{"a.txt", "0\n"}, {"b.txt", "0\n"}}).ok());
  std::atomic<bool> done{false};
  std::atomic<int> missing{0};
  std::thread reader([&] {
    while (!done)
      for (const char* name : {"a.txt", "b.txt"}) {
        std::FILE* f = std::fopen(dir.file(name).c_str(), "rb");
        if (f == nullptr) ++missing;
        else std::fclose(f);
      }
  });
  std::atomic<int> failures{0};
  auto writer = [&](int id) {
    for (int k = 0; k < 200; ++k) {
      const std::string text = std::to_string(id) + "-" + std::to_string(k) + "\n";
      if (!commit_texts(dir, {{"a.txt", text}, {"b.txt", text}}).ok()) ++failures;
    }
  };
  std::thread first(writer, 1);
  std::thread second(writer, 2);
  first.join();
  second.join();
  done = true;
  reader.join();
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(dir.read("a.txt"), dir.read("b.txt"));  // the last run's set, not a mix
  EXPECT_EQ(entries_of(dir), (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST_F(FileSet, AReplacedFileKeepsItsPermissionsAndANewOneTheUmasks) {
  TempDir dir;
  const mode_t mask = ::umask(022);
  ASSERT_TRUE(commit_texts(dir, {{"new.txt", "x\n"}}).ok());
  EXPECT_EQ(permissions(dir.file("new.txt")), 0644u);
  for (const mode_t mode : {0600u, 0640u, 0444u, 0755u}) {
    ::chmod(dir.file("new.txt").c_str(), mode);
    ASSERT_TRUE(commit_texts(dir, {{"new.txt", "y\n"}}).ok());
    EXPECT_EQ(permissions(dir.file("new.txt")), mode);
  }
  // A link at the name is replaced by a file of our own, its target untouched.
  dir.write("target.txt", "precious\n");
  ::chmod(dir.file("target.txt").c_str(), 0600);
  fs::create_symlink("target.txt", dir.file("link.txt"));
  ASSERT_TRUE(commit_texts(dir, {{"link.txt", "z\n"}}).ok());
  EXPECT_FALSE(fs::is_symlink(dir.file("link.txt")));
  EXPECT_EQ(permissions(dir.file("link.txt")), 0644u);
  EXPECT_EQ(dir.read("target.txt"), "precious\n");
  ::umask(mask);
}

// Only this program's own pattern beside a name it writes, `.NAME.XXXXXX`,
// and only a regular file older than a minute.
// An emptied report: a file of one name is emptied in place (the same file,
// its permissions kept, no rename at all); a planted hard link or symbolic
// link is replaced, what it points at untouched; a missing one is created.
TEST_F(FileSet, AnEmptiedFileIsTruncatedInPlaceOnlyWhereNothingElseSharesIt) {
  TempDir dir;
  const std::string result = dir.file("result.txt");
  auto inode = [](const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_ino;
  };
  // Missing, then a report of one name, with every rename made to fail.
  renames_before_fault = 0;
  ASSERT_TRUE(replace_with_empty_file(result).ok());
  EXPECT_EQ(dir.read("result.txt"), "");
  dir.write("result.txt", "an old report\n");
  ::chmod(result.c_str(), 0600);
  const auto before = inode(result);
  ASSERT_TRUE(replace_with_empty_file(result).ok());
  EXPECT_EQ(dir.read("result.txt"), "");
  EXPECT_EQ(inode(result), before);
  EXPECT_EQ(permissions(result), 0600u);
  renames_before_fault = -1;
  // A hard link and a symbolic link to someone else's file.
  for (const bool hard : {true, false}) {
    SCOPED_TRACE(hard ? "hard link" : "symbolic link");
    dir.write("precious.txt", "keep me\n");
    fs::remove(result);
    if (hard)
      fs::create_hard_link(dir.file("precious.txt"), result);
    else
      fs::create_symlink(dir.file("precious.txt"), result);
    ASSERT_TRUE(replace_with_empty_file(result).ok());
    EXPECT_EQ(dir.read("precious.txt"), "keep me\n");
    EXPECT_EQ(dir.read("result.txt"), "");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(result)));
    EXPECT_NE(inode(result), inode(dir.file("precious.txt")));
  }
}

TEST_F(FileSet, StaleTemporaryFilesOfTheNameGoAndNothingElse) {
  TempDir dir;
  const std::vector<std::string> stale = {".r.txt.AbC123", ".r.txt.zzzzzz"};
  const std::vector<std::string> kept = {".r.txt.AbC12",   ".r.txt.AbC1234", ".r.txt.AbC-23", ".q.txt.AbC123",
                                         "r.txt.AbC123",   ".r.txt.journal", ".r.txt.AbC123.x", "..r.txt.AbC123"};
  for (const std::string& name : stale) dir.write(name, "left by a killed run");
  for (const std::string& name : kept) dir.write(name, "someone's");
  dir.write(".r.txt.Fresh1", "a run writing now");
  fs::create_directory(dir.file(".r.txt.Folder"));
  dir.write("elsewhere", "");
  fs::create_symlink("elsewhere", dir.file(".r.txt.Link01"));
  const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(2);
  for (const auto& entry : fs::directory_iterator(dir.path()))
    if (entry.path().filename() != ".r.txt.Fresh1" && !fs::is_symlink(entry.symlink_status()))
      fs::last_write_time(entry.path(), old);
  ASSERT_TRUE(commit_texts(dir, {{"r.txt", "report\n"}}).ok());
  for (const std::string& name : stale) EXPECT_FALSE(fs::exists(dir.file(name))) << name;
  for (const std::string& name : kept) EXPECT_TRUE(fs::exists(dir.file(name))) << name;
  for (const char* name : {".r.txt.Fresh1", ".r.txt.Folder", "elsewhere"}) EXPECT_TRUE(fs::exists(dir.file(name))) << name;
  EXPECT_TRUE(fs::is_symlink(dir.file(".r.txt.Link01")));
}

TEST_F(FileSet, TheTemporaryFileExistsOnlyWhileTheFileIsPutInPlace) {
  TempDir dir;
  OutputFile file(dir.file("late.txt"));
  file.stream() << std::string(100000, 'x');
  EXPECT_EQ(entries_of(dir), std::vector<std::string>{});  // nothing yet: the content waits in memory
  ASSERT_TRUE(file.commit().ok());
  EXPECT_EQ(dir.read("late.txt"), std::string(100000, 'x'));
  EXPECT_EQ(entries_of(dir), std::vector<std::string>{"late.txt"});
}

}  // namespace
}  // namespace windflow
