#pragma once
// More memory for a piece of work that is already running, asked for
// without waiting: what a decode takes when it needs more than it set out
// with. Whoever grants it also takes it back when the work ends.

#include <cstddef>

namespace tavolen::spreadsheet::picture {

class MemoryGrant {
 public:
  // Grants `bytes` more, or nothing (false) when they are not there now.
  virtual bool TryGrow(std::size_t bytes) = 0;

 protected:
  ~MemoryGrant() = default;
};

}  // namespace tavolen::spreadsheet::picture
