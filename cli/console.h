#ifndef KESTRUNE_CLI_CONSOLE_H
#define KESTRUNE_CLI_CONSOLE_H

#include <cstddef>
#include <cstdio>

namespace cli::console {

/// Prepares standard output and standard error for the program's UTF-8 text.
void setup();

/// Writes UTF-8 bytes to out. A Windows console is given UTF-16 text, which it shows whatever its
/// code page; files, pipes and POSIX terminals receive the bytes unchanged.
void write(std::FILE* out, const char* data, std::size_t size);

/// Whether out is an interactive terminal or console window.
bool is_terminal(std::FILE* out);

/// The length of the longest prefix of data that does not end inside a UTF-8 sequence, so that text
/// written in blocks is never converted with half a character at a block's end.
std::size_t complete_utf8_length(const char* data, std::size_t size);

} // namespace cli::console

#endif
