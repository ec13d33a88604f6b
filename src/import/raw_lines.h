// The lines of a PSS/E RAW file as the reader meets them: split at LF, the
// lines that are never records (@! column headers, // comments), the
// revision a first line's comment names, and a title line that is in truth a
// record (a file without its titles).
#pragma once

#include <string>
#include <vector>

namespace windflow {

// The file's lines, split at LF (the text is normalised).  Throws the
// bad-input Error beyond kLargestCaseLines.
std::vector<std::string> split_lines(const std::string& text, const std::string& path);

// A column-header annotation (@!, written by PSS/E 34 and later) or a
// comment line (//, as some writers end their files): never a record, and
// never a blank line either.
bool is_annotation(const std::string& line);

// The revision from the comment of the first line ("PSS/E-33",
// "PSS(R)E-35.3"), 0 where it names none.
int revision_in_comment(const std::string& line);

// A title line that is a bus record, a system-wide setting or a section's
// end.
bool reads_as_record(const std::string& line);

}  // namespace windflow
