#pragma once
// A request to end the program from outside (SIGTERM at the end of the session, SIGINT, SIGHUP)
// turned into something an event loop can wait on, so the program ends as through its own Exit
// command and stores what it keeps at the end.

namespace ketl {

// Installs the handlers once and returns a file descriptor that becomes readable when one of
// the signals arrives; -1 when it could not be set up (the signals then keep their default).
// Read and discard what is readable before acting on it.
int QuitSignalFd();

}  // namespace ketl
