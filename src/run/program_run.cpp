// The run sequence of fvsort (being built: only the closing steps so far).
#include "run/program_run.h"

#include <cstring>

#include "platform/platform.h"
#include "report/report.h"

namespace fvsort {

ResultCode run_program(int, char**) {
  const char* closing = message_text(kMsgClosingLine);
  char line[64];
  to_console_text(closing, line);
  console_write("\n", 1);
  console_write(line, std::strlen(line));
  console_write("\n", 1);
  console_flush();
  return kSuccess;
}

}  // namespace fvsort
