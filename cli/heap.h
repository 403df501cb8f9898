#ifndef KESTRUNE_CLI_HEAP_H
#define KESTRUNE_CLI_HEAP_H

namespace cli::heap {

/// Lets the commands that rename many items at once (run, undo) take their heap in large pages
/// where the system offers them: the lists, plans and journal texts of a long run are touched page by
/// page once each, and with 4 KB pages faulting them in costs about a fifth of the process's time.
/// The C library reads that setting only as a program starts, so on Linux the program starts itself
/// once more with it (same process, same arguments) before doing anything; elsewhere, and when the
/// setting cannot be made, this does nothing. Call first thing in main().
void use_large_pages(int argc, char* argv[]);

} // namespace cli::heap

#endif
