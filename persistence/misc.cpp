#include "persistence/misc.h"

namespace tp {

bool CompressFile(const std::string&, const std::string&) { return false; }
bool ExpandFile(const std::string&, const std::string&) { return false; }

}  // namespace tp
