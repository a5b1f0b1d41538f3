// A mutex whose use the compiler checks. Clang's -Wthread-safety proves that every field
// marked GUARDED_BY(mu) is touched only with `mu` held and that a function marked
// REQUIRES(mu) is called only with it held; other compilers see plain std::mutex wrappers.
//
// Usage: a Mutex member, fields marked GUARDED_BY(mutex_), a MutexLock per critical section,
// and a CondVar to wait for a change of guarded state.
#ifndef FRAMORA_PLATFORM_MUTEX_H_
#define FRAMORA_PLATFORM_MUTEX_H_

#include <chrono>
#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define FRAMORA_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define FRAMORA_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) FRAMORA_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY FRAMORA_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) FRAMORA_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) FRAMORA_THREAD_ANNOTATION(pt_guarded_by(x))
#define REQUIRES(...) FRAMORA_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) FRAMORA_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) FRAMORA_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) FRAMORA_THREAD_ANNOTATION(release_capability(__VA_ARGS__))

namespace framora::platform {

class CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock() ACQUIRE() { mutex_.lock(); }
  void unlock() RELEASE() { mutex_.unlock(); }

 private:
  friend class CondVar;
  std::mutex mutex_;
};

// Holds a Mutex for the life of the object.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  ~MutexLock() RELEASE() { mutex_.unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& mutex_;
};

// Waiting for a change of state guarded by a Mutex. Wait in a loop that rechecks the state:
// `while (!ready_) changed_.wait(mutex_);`.
class CondVar {
 public:
  // Releases `mutex` while it waits for a notification (or a spurious wake-up) and holds it
  // again on return.
  void wait(Mutex& mutex) REQUIRES(mutex) {
    std::unique_lock<std::mutex> lock(mutex.mutex_, std::adopt_lock);
    changed_.wait(lock);
    lock.release();  // Still held: the caller's lock releases it.
  }

  // As wait(), for `timeout` at most. False when the time ran out, true after a notification
  // or a spurious wake-up; either way the caller rechecks the state. For a waiter that must
  // look at something outside the guarded state now and then (a stop request, a deadline):
  // `while (!ready_) if (!changed_.wait_for(mutex_, interval) && stop()) break;`.
  template <typename Rep, typename Period>
  bool wait_for(Mutex& mutex, const std::chrono::duration<Rep, Period>& timeout) REQUIRES(mutex) {
    std::unique_lock<std::mutex> lock(mutex.mutex_, std::adopt_lock);
    const std::cv_status status = changed_.wait_for(lock, timeout);
    lock.release();  // Still held: the caller's lock releases it.
    return status == std::cv_status::no_timeout;
  }

  void notify_all() { changed_.notify_all(); }

 private:
  std::condition_variable changed_;
};

}  // namespace framora::platform

#endif  // FRAMORA_PLATFORM_MUTEX_H_
