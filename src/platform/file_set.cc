#include "platform/file_set.h"

#include <cctype>
#include <cerrno>
#include <string_view>

#include "platform/file_system.h"
#include "platform/temporary_files.h"

namespace windflow {
namespace {

// A temporary file this old has no run behind it any more: the programs
// write a file within moments of creating it.
constexpr double kStaleAfterSeconds = 60;

// The journal of a set, `.FIRST.journal` beside its first file: its suffix
// is not one of the six characters of a temporary file.
const char* const kJournalSuffix = ".journal";
constexpr std::string_view kJournalHead = "windflow: renames of a set of files\n";
constexpr std::string_view kJournalEnd = "end\n";

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.find_last_of(file_system::path_separators());
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string name_of(const std::string& path) { return path.substr(folder_of(path).size()); }

bool is_temporary_of(const std::string& entry, const std::string& name) {
  const std::size_t length = 1 + name.size() + 1 + file_system::kTemporarySuffixLength;
  if (entry.size() != length || entry[0] != '.' || entry.compare(1, name.size(), name) != 0 ||
      entry[1 + name.size()] != '.')
    return false;
  for (std::size_t k = 1 + name.size() + 1; k < length; ++k)
    if (!std::isalnum(static_cast<unsigned char>(entry[k]))) return false;
  return true;
}

// Only files of this program's own pattern beside a name it is about to
// write, regular files, and old enough that no run is writing them.
void remove_stale_temporaries(const std::string& target, const std::string& own_temporary = "") {
  const std::string folder = folder_of(target);
  const std::string name = name_of(target);
  const std::string own = name_of(own_temporary);
  for (const std::string& entry : file_system::folder_entries(folder)) {
    if (!is_temporary_of(entry, name) || entry == own) continue;
    if (file_system::is_regular_file_older_than(folder + entry, kStaleAfterSeconds)) file_system::remove_file(folder + entry);
  }
}

bool exists(const std::string& path) { return file_system::kind_at(path) != file_system::FileKind::kMissing; }

bool is_folder(const std::string& path) { return file_system::kind_at(path) == file_system::FileKind::kFolder; }

// One rename of the set: the temporary file over the target (none: the
// target is removed), and the second link that keeps the file it replaces.
struct Rename {
  std::string temporary;
  std::string target;
  std::string kept;
  bool existed = false;
};

bool read_small_file(const std::string& path, std::string& bytes) {
  file_system::FileKind kind;
  const int fd = file_system::open_regular_for_reading(path, kind);
  if (fd < 0) return false;
  char block[1 << 12];
  for (long got; (got = file_system::read_some(fd, block, sizeof block)) > 0;) bytes.append(block, got);
  file_system::close_file(fd);
  return true;
}

// Written whole and renamed into place before the first rename of the set,
// so that a journal that exists names every rename.
int write_journal(const std::string& path, const std::vector<Rename>& renames) {
  std::string text(kJournalHead);
  for (const Rename& r : renames) {
    for (const std::string* field : {&r.temporary, &r.target, &r.kept}) text += *field + '\0';
  }
  text += kJournalEnd;
  std::string temp;
  // `.NAME.journal.XXXXXX` beside it (interrupts wait here already).
  const int fd = file_system::create_temporary(folder_of(path) + name_of(path).substr(1), temp);
  if (fd < 0) return errno != 0 ? errno : EIO;
  remember_temporary(temp);
  int error = 0;
  for (std::size_t at = 0; at < text.size() && error == 0;) {
    const long written = file_system::write_some(fd, text.data() + at, text.size() - at);
    if (written <= 0) error = written < 0 ? errno : ENOSPC;
    else at += static_cast<std::size_t>(written);
  }
  if (file_system::close_file(fd) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  if (error == 0) error = file_system::rename_over(temp, path);
  if (error != 0) file_system::remove_file(temp);
  forget_temporary(temp);
  return error;
}

// Whether `path` is a file of our own beside `target`: `.NAME.XXXXXX` in its folder.
bool is_own_file_beside(const std::string& path, const std::string& target) {
  return folder_of(path) == folder_of(target) && is_temporary_of(name_of(path), name_of(target));
}

// A journal here is of a run killed among its renames (a live one would hold
// the folder's lock): its set is completed with the files it had finished.
// Only a journal of this very set is followed, each rename of it from a file
// of our own beside one of the set's names: a journal that someone else put
// there can move or remove nothing else.
void complete_killed_commit(const std::string& journal, const std::vector<OutputFile*>& files) {
  std::string text;
  if (!read_small_file(journal, text)) return;
  std::vector<std::string> fields;
  if (text.rfind(kJournalHead, 0) == 0 && text.size() >= kJournalHead.size() + kJournalEnd.size() &&
      text.compare(text.size() - kJournalEnd.size(), kJournalEnd.size(), kJournalEnd) == 0) {
    const std::string body = text.substr(kJournalHead.size(), text.size() - kJournalHead.size() - kJournalEnd.size());
    for (std::size_t from = 0, nul; (nul = body.find('\0', from)) != std::string::npos; from = nul + 1)
      fields.push_back(body.substr(from, nul - from));
  }
  if (fields.size() % 3 != 0) fields.clear();
  for (std::size_t k = 0; k < fields.size(); k += 3) {
    const std::string& target = fields[k + 1];
    bool ours = false;
    for (const OutputFile* file : files) ours = ours || file->path() == target;
    for (const std::size_t own : {k, k + 2})
      ours = ours && (fields[own].empty() || is_own_file_beside(fields[own], target));
    if (!ours) fields.clear();
  }
  for (std::size_t k = 0; k < fields.size(); k += 3) {
    const std::string& temporary = fields[k];
    const std::string& target = fields[k + 1];
    if (temporary.empty())
      file_system::remove_file(target);
    else if (file_system::kind_at(temporary) == file_system::FileKind::kRegular)
      file_system::rename_over(temporary, target);
  }
  for (std::size_t k = 0; k < fields.size(); k += 3)
    if (!fields[k + 2].empty()) file_system::remove_file(fields[k + 2]);
  file_system::remove_file(journal);
}

// One file needs neither the folder's lock nor a second link: the rename
// puts it in place at once, and where the rename fails the old file never
// left its name.
FileStatus commit_one(OutputFile& file) {
  const file_system::InterruptsHeld held;
  remove_stale_temporaries(file.path(), file.temporary_path());
  const file_system::FileKind standing = file_system::kind_at(file.path());
  if (standing == file_system::FileKind::kFolder) {
    file.discard();
    return FileStatus::failure(file.path(), EISDIR);
  }
  const bool existed = standing != file_system::FileKind::kMissing;
  int error = 0;
  if (file.withdrawn()) {
    if (existed) file_system::remove_file(file.path());
  } else {
    if (existed) file_system::copy_permissions(file.path(), file.temporary_path());
    error = file_system::rename_over(file.temporary_path(), file.path());
  }
  if (error != 0) {
    file.discard();
    return FileStatus::failure(file.path(), error);
  }
  file.placed();
  return FileStatus::success();
}

}  // namespace

FileStatus commit_together(const std::vector<OutputFile*>& files) {
  if (files.empty()) return FileStatus::success();
  auto discard_all = [&files] {
    for (OutputFile* file : files) file->discard();
  };
  for (OutputFile* file : files)
    if (const FileStatus finished = file->finish(); !finished.ok()) {
      discard_all();
      return finished;
    }

  if (files.size() == 1) return commit_one(*files.front());
  const std::string first = files.front()->path();
  const file_system::FolderLock lock(folder_of(first));
  const file_system::InterruptsHeld held;
  const bool journaled = files.size() > 1;
  const std::string journal = folder_of(first) + "." + name_of(first) + kJournalSuffix;
  if (journaled) complete_killed_commit(journal, files);
  for (OutputFile* file : files) remove_stale_temporaries(file->path(), file->temporary_path());
  if (journaled) remove_stale_temporaries(folder_of(first) + name_of(first) + kJournalSuffix);
  for (OutputFile* file : files)
    if (is_folder(file->path())) {
      discard_all();
      return FileStatus::failure(file->path(), EISDIR);
    }

  std::vector<Rename> renames;
  for (OutputFile* file : files) {
    Rename r{file->temporary_path(), file->path(), "", exists(file->path())};
    if (r.existed) {
      if (!file->withdrawn()) file_system::copy_permissions(r.target, r.temporary);
      // Without a second link (a file system without them) the old file has no way back.
      if (file_system::link_beside(r.target, r.kept) != 0) r.kept.clear();
    }
    renames.push_back(r);
  }
  auto remove_kept = [&renames](std::size_t from) {
    for (std::size_t k = from; k < renames.size(); ++k)
      if (!renames[k].kept.empty()) file_system::remove_file(renames[k].kept);
  };
  if (journaled) {
    if (const int error = write_journal(journal, renames); error != 0) {
      remove_kept(0);
      discard_all();
      return FileStatus::failure(first, error);
    }
  }

  for (std::size_t k = 0; k < renames.size(); ++k) {
    const Rename& r = renames[k];
    int error = 0;
    if (!r.temporary.empty())
      error = file_system::rename_over(r.temporary, r.target);
    else if (r.existed && !r.kept.empty())
      file_system::remove_file(r.target);  // a withdrawn file: its name goes, the set stays of one run
    if (error == 0) {
      files[k]->placed();
      continue;
    }
    // Back to the files of before: the kept ones over their names, and the
    // names that had none cleared.
    for (std::size_t j = k; j-- > 0;) {
      if (!renames[j].kept.empty())
        file_system::rename_over(renames[j].kept, renames[j].target);
      else if (!renames[j].existed)
        file_system::remove_file(renames[j].target);
    }
    remove_kept(k);
    discard_all();
    if (journaled) file_system::remove_file(journal);
    return FileStatus::failure(r.target, error);
  }
  if (journaled) file_system::remove_file(journal);
  remove_kept(0);
  return FileStatus::success();
}

FileStatus replace_with_empty_file(const std::string& path) {
  // In place where that is safe: a truncation is far cheaper than a file
  // created, written and renamed over the old one.
  if (file_system::empty_in_place(path)) return FileStatus::success();
  OutputFile empty(path);
  return empty.commit();
}

}  // namespace windflow
