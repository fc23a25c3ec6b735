// Threads that fail to start, as when the system has none to give: the
// program's pthread_create stands in for the system's and refuses the starts
// it is told to, so std::thread throws std::system_error there. Not in the
// sanitizer builds, whose runtimes start threads their own way, nor on
// Windows.
#pragma once

namespace testsupport {

// Whether starts can be refused in this build.
bool canRefuseThreads();
// From now on, the start `skip` + 1 is refused (0: the next one), and
// `count` starts in all from there.
void refuseThreads(int skip = 0, int count = 1);
// Every start goes ahead again.
void allowThreads();

}  // namespace testsupport
