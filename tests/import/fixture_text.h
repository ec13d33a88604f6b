// The RAW tests' fixtures: the case files of tests/import/cases, each
// variant a fixture with a passage of it changed, and the message a reading
// stops with.
#pragma once

#include <functional>
#include <string>

namespace windflow::testing {

// The text of tests/import/cases/NAME.
std::string import_case(const std::string& name);

// `text` with the first `from` made `to`; throws where the fixture has no
// `from`, so that a variant never silently equals its fixture.
std::string replaced(std::string text, const std::string& from, const std::string& to);

// The bad-input message `run` throws, or "" where it throws none.
std::string error_of(const std::function<void()>& run);

}  // namespace windflow::testing
