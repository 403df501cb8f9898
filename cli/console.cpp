#include "cli/console.h"

namespace cli::console {

std::size_t complete_utf8_length(const char* data, std::size_t size)
{
    // Look back over at most three continuation bytes for the lead byte of the last sequence.
    std::size_t back = 0;
    while (back < size && back < 4) {
        const auto byte = static_cast<unsigned char>(data[size - 1 - back]);
        if ((byte & 0xC0) != 0x80) {
            std::size_t needed = 1;
            if ((byte & 0xE0) == 0xC0) {
                needed = 2;
            } else if ((byte & 0xF0) == 0xE0) {
                needed = 3;
            } else if ((byte & 0xF8) == 0xF0) {
                needed = 4;
            }
            // A sequence still missing bytes is held back; anything else (also invalid bytes) goes out.
            return back + 1 < needed ? size - 1 - back : size;
        }
        ++back;
    }
    return size;
}

} // namespace cli::console
