#include "Factory.h"

#include "Velmo.h"
#include "WinCriticalSection.h"

namespace {

// Created on the first call, once even when two threads arrive together, and deleted by its static
// destructor when the module unloads.
class FactoryLock {
public:
  FactoryLock() { InitializeCriticalSection(&mSection); }
  ~FactoryLock() { DeleteCriticalSection(&mSection); }
  FactoryLock(const FactoryLock&) = delete;
  FactoryLock& operator=(const FactoryLock&) = delete;

  void Enter() { EnterCriticalSection(&mSection); }
  void Leave() { LeaveCriticalSection(&mSection); }

private:
  CRITICAL_SECTION mSection;
};

FactoryLock& GetFactoryLock() {
  static FactoryLock lock;
  return lock;
}

// Leaves the lock also when construction throws.
class LockScope {
public:
  explicit LockScope(FactoryLock& lock) : mLock(lock) { mLock.Enter(); }
  ~LockScope() { mLock.Leave(); }
  LockScope(const LockScope&) = delete;
  LockScope& operator=(const LockScope&) = delete;

private:
  FactoryLock& mLock;
};

} // namespace

iplug::IPlugAAX* CreatePlugin(const iplug::InstanceInfo& info) {
  LockScope scope(GetFactoryLock());
  return new Velmo(info);
}
