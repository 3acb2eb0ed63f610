// The console for the Esc key and step prompts: the controlling terminal,
// read without blocking. A lone ESC byte is the Esc key (27); ESC followed at
// once by '[' or 'O' starts a function or cursor key (character 0).
#pragma once

namespace lumbra::platform {

// Opens /dev/tty for reading when this process owns the terminal's
// foreground; -1 when there is no terminal (no key ever arrives then).
int ConsoleOpen();
// Switches the terminal to non-canonical input without echo until the
// process ends (restored at exit; the program's stop signals end it through
// its normal end, or restore it themselves, see stop_signals.h).
void ConsoleRawMode(int console);
// Safe to call from a signal handler.
void ConsoleRestore();
// 1 when a key is waiting, 0 when none, -1 on error.
int ConsolePending(int console);
// Reads one key: 1 with *ch set (0 for keys without a character), 0 when
// none is waiting, -1 on error or end of the terminal.
int ConsoleReadKey(int console, int* ch);
// Whether a handle is a terminal (a console rather than a file or pipe).
bool IsTerminal(int handle);
// Blocks until input arrives: 1, or -1 when the terminal is gone or a stop
// signal came.
int ConsoleWait(int console);

}  // namespace lumbra::platform
