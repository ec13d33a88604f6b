// windfarm.txt: ten pairs of a label word and a value, recognised by position.
#pragma once

#include <iosfwd>
#include <string>

#include "input/token_reader.h"
#include "model/farm.h"
#include "platform/byte_source.h"

namespace windflow {

// Reads the parameters and converts X1, R2, X2 and Xm from ohms of one machine
// to per unit of the whole farm.  Throws the bad-input Error, its message in
// `language`.
WindFarm read_wind_farm(ByteSource& in, const std::string& source, Language language = Language::kChinese);
WindFarm read_wind_farm(std::istream& in, const std::string& source, Language language = Language::kChinese);

// The same, from the file at `path` (windfarm.txt in the working directory
// by default), named by its path in messages.
WindFarm read_wind_farm(const std::string& path = "windfarm.txt", Language language = Language::kChinese);

}  // namespace windflow
