#include "support/thread_refusal.h"

#include <atomic>

#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define PEMBIT_REFUSES_THREADS 1
#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>
#endif

namespace testsupport {
namespace {

std::atomic<int> gSkip{0}, gRefuse{0};

}  // namespace

#ifndef PEMBIT_REFUSES_THREADS

bool canRefuseThreads() { return false; }
void refuseThreads(int, int) {}
void allowThreads() {}

}  // namespace testsupport

#else

bool canRefuseThreads() { return true; }
void refuseThreads(int skip, int count) {
  gSkip = skip;
  gRefuse = count;
}
void allowThreads() { gRefuse = 0; }

}  // namespace testsupport

extern "C" int pthread_create(pthread_t* t, const pthread_attr_t* attr, void* (*run)(void*), void* arg) {
  using create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const auto real = reinterpret_cast<create>(dlsym(RTLD_NEXT, "pthread_create"));
  if (testsupport::gRefuse.load() > 0) {
    if (testsupport::gSkip.load() > 0)
      --testsupport::gSkip;
    else if (testsupport::gRefuse.fetch_sub(1) > 0)
      return EAGAIN;
  }
  return real(t, attr, run, arg);
}

#endif
