/*
 * Raises the calling thread's priority: the FIFO real-time class on Linux, else a nice value of
 * -10; time-critical priority on Windows; nothing elsewhere.
 */
#include "services/midas/MidasAudioOutput.h"

#include <algorithm>
#include <cerrno>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#elif defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

void MIDASraiseAudioThreadPriority(int above) {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
  sched_param param{};
  // Above 0 with a FIFO minimum of 1 gives priority 10, and above 10 gives 20; std::max keeps the
  // result at least 1.
  param.sched_priority = std::max(1, sched_get_priority_min(SCHED_FIFO) + 9 + std::clamp(above, 0, 10));
  if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0) return;
  // Never lower a priority that someone else raised further.
  const id_t self = static_cast<id_t>(syscall(SYS_gettid));
  // getpriority can return -1 as a real value, so only errno tells a failure.
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, self);
  if (errno == 0 && nice > -10) setpriority(PRIO_PROCESS, self, -10);
#elif defined(_WIN32)
  (void)above;
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
#else
  (void)above;
#endif
}
