// The few system calls that the output files need, one implementation per
// platform (file_system_posix.cc, file_system_win32.cc).  Errors are errno
// values.
#pragma once

#include <cstddef>
#include <string>

namespace windflow::file_system {

// A new file of our own beside `path`, created exclusively so that nothing
// planted there is ever opened, readable as the target would be.  Returns its
// descriptor and sets temp_path, or -1 with errno set.
int create_temporary(const std::string& path, std::string& temp_path);

// Writes some of the bytes; the count written, or -1 with errno set.
long write_some(int fd, const char* data, std::size_t size);

// 0, or -1 with errno set.
int close_file(int fd);

// Renames over the target, replacing a file or a link there: 0, or an errno
// value.
int rename_over(const std::string& from, const std::string& to);

void remove_file(const std::string& path);

// Whether a text file's lines end with CR LF, as the platform's editors expect.
bool text_lines_end_with_crlf();

}  // namespace windflow::file_system
