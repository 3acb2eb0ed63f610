// The message channel: what the library tells the person or host, written to
// the output handle, and the three handles themselves. It sits just above
// the platform layer, so that every layer may report without reaching up.
#pragma once

namespace lumbra {

// The three handles (file descriptors; -1 is null).
extern int input_handle;
extern int console_input;
extern int output_handle;

void WriteMessage(const char* text);
// Formats into the one 256-byte message buffer (cut to fit) and writes it.
void Message(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The in-place progress lines: only while show_progress is set.
void ProgressMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Start-up: the handles from the standard ones and the terminal.
void InitHandles();
// A host's handles; the terminal InitHandles opened is closed unless it
// stays the console.
void SetHandles(int input, int console, int output);

}  // namespace lumbra
