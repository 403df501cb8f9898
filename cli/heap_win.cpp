#include "cli/heap.h"

namespace cli::heap {

void use_large_pages(int, char*[]) {}

} // namespace cli::heap
