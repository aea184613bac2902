#pragma once
// Whether a standard stream of the process is a terminal (progress is then
// redrawn on one line instead of written a line at a time).

namespace tavolen::platform {

bool StandardErrorIsTerminal();

}  // namespace tavolen::platform
