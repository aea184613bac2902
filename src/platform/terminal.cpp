#include "platform/terminal.h"

#include <unistd.h>

namespace tavolen::platform {

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace tavolen::platform
