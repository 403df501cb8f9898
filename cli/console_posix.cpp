/*
 * Bytes reach the stream unchanged, and setup has nothing to prepare here.
 */
#include "cli/console.h"

#include <unistd.h>

namespace cli::console {

void setup() {}

void write(std::FILE* out, const char* data, std::size_t size)
{
    std::fwrite(data, 1, size, out);
}

bool is_terminal(std::FILE* out)
{
    return isatty(fileno(out)) != 0;
}

} // namespace cli::console
