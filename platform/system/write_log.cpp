#include "platform/system/write_log.h"

namespace pgh {

void WriteLog(std::string_view) {}

}  // namespace pgh
