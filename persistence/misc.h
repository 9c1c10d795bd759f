// The run-length coder of the save-state slot files.
#pragma once

#include <string>

namespace tp {

bool CompressFile(const std::string& source, const std::string& destination);
bool ExpandFile(const std::string& source, const std::string& destination);

}  // namespace tp
