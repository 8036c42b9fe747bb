// Kernel objects: named and unnamed events, threads, waits and handles.
//
// Waits are real waits on the host (a thread the program starts is a real
// thread). Under the virtual clock a wait that times out also moves the
// clock by its time-out, as a sleep would.
#include "device.h"

#include <unistd.h>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <thread>

namespace host {

namespace {

// Base of what a handle can refer to. `signaled` is read and written under `lock`, and `changed`
// wakes the waiters so that they test it again. The virtual destructor also makes the type
// polymorphic, which the dynamic casts from handle to event or thread rely on.
struct KernelObject {
    virtual ~KernelObject() = default;
    std::mutex lock;
    std::condition_variable changed;
    bool signaled = false;
};

struct Event : KernelObject {
    bool manualReset = false;
    std::u16string name;
};

struct Thread : KernelObject {  // signaled once the thread has ended
    std::thread worker;
    bool started = false;
    // Start gate of the worker: false holds a suspended thread before its start routine, and once
    // true it is never cleared.
    bool resumeRequested = false;
    DWORD exitCode = 0;
};

struct Kernel {
    std::mutex lock;
    std::map<uintptr_t, std::shared_ptr<KernelObject>> handles;
    // Weak, so a name does not keep its event alive. Once the last owner is gone the entry
    // expires, and CreateEventW replaces it.
    std::map<std::u16string, std::weak_ptr<Event>> named;
    // Not rewound by a reset, so a handle from before it cannot match a newer object. Values run
    // 0x10000, 0x10004 and so on.
    uintptr_t nextHandle = 0x10000;
    std::vector<std::shared_ptr<Thread>> threads;  // joined at reset or when closed and ended
};

Kernel& GetKernel() {
    static Kernel kernel;
    return kernel;
}

thread_local DWORD lastError = 0;

// The caller must hold `Kernel::lock`; it is not taken here. Each call yields a new handle value,
// even for an object that already has one.
HANDLE AddHandle(std::shared_ptr<KernelObject> object) {
    Kernel& k = GetKernel();
    const uintptr_t handle = k.nextHandle;
    k.nextHandle += 4;
    k.handles[handle] = std::move(object);
    return reinterpret_cast<HANDLE>(handle);
}

// Takes `Kernel::lock` itself, so it must not be called with that lock held. The returned pointer
// keeps the object alive even if its handle is closed meanwhile.
std::shared_ptr<KernelObject> Lookup(HANDLE handle) {
    Kernel& k = GetKernel();
    std::lock_guard<std::mutex> guard(k.lock);
    auto found = k.handles.find(reinterpret_cast<uintptr_t>(handle));
    return found == k.handles.end() ? nullptr : found->second;
}

}  // namespace

void ResetKernelObjects() {
    Kernel& k = GetKernel();
    std::vector<std::shared_ptr<Thread>> threads;
    {
        std::lock_guard<std::mutex> guard(k.lock);
        // Take the list out under the lock but join after releasing it: a thread that is finishing
        // may still need the kernel lock, for instance in Lookup.
        threads.swap(k.threads);
        k.handles.clear();
        k.named.clear();
    }
    for (auto& t : threads) {
        {
            // A thread that was never resumed is released so that it can end.
            std::lock_guard<std::mutex> guard(t->lock);
            t->resumeRequested = true;
        }
        t->changed.notify_all();
        if (t->worker.joinable()) t->worker.join();
    }
}

}  // namespace host

DWORD WINAPI GetLastError() { return host::lastError; }
void WINAPI SetLastError(DWORD error) { host::lastError = error; }

// No debugger listens on the device; the host keeps the texts in its trace
// ("debug") so that tests can read them.
void WINAPI OutputDebugStringW(LPCWSTR text) {
    if (text != nullptr) host::AddTrace("debug", host::Narrow(host::FromWide(text)));
}

DWORD WINAPI GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
    host::Kernel& k = host::GetKernel();
    std::lock_guard<std::mutex> guard(k.lock);
    const std::u16string key = name != nullptr ? host::FromWide(name) : u"";
    if (!key.empty()) {
        auto found = k.named.find(key);
        if (found != k.named.end()) {
            // An expired entry gives null here and falls through to creating a new event under the
            // same name.
            if (auto existing = found->second.lock()) {
                host::lastError = ERROR_ALREADY_EXISTS;
                // The caller gets a second handle to the same event, to be closed separately.
                // `manualReset` and `initialState` are ignored in this case.
                return host::AddHandle(existing);
            }
        }
    }
    auto event = std::make_shared<host::Event>();
    event->manualReset = manualReset != FALSE;
    event->signaled = initialState != FALSE;
    event->name = key;
    if (!key.empty()) k.named[key] = event;
    host::lastError = ERROR_SUCCESS;
    host::AddTrace("event", "create " + host::Narrow(key));
    return host::AddHandle(event);
}

BOOL WINAPI EventModify(HANDLE handle, DWORD function) {
    // Null both for an unknown handle and for one that belongs to a thread.
    auto object = std::dynamic_pointer_cast<host::Event>(host::Lookup(handle));
    if (!object) {
        host::lastError = ERROR_INVALID_HANDLE;
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> guard(object->lock);
        if (function == EVENT_SET) object->signaled = true;
        else if (function == EVENT_RESET) object->signaled = false;
        else if (function == EVENT_PULSE) object->signaled = false;
        else return FALSE;
    }
    if (function == EVENT_PULSE) {
        object->changed.notify_all();
    } else if (function == EVENT_SET) {
        // A manual-reset event stays set and lets all waiters through. An auto-reset event is used
        // up by the first one, so waking one is enough. Setting it twice before any wait still
        // releases a single wait.
        if (object->manualReset) object->changed.notify_all();
        else object->changed.notify_one();
    }
    if (!object->name.empty())
        host::AddTrace("event", (function == EVENT_SET ? "set " : "modify ") + host::Narrow(object->name));
    return TRUE;
}

DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    auto object = host::Lookup(handle);
    if (!object) return WAIT_FAILED;
    auto event = std::dynamic_pointer_cast<host::Event>(object);
    std::unique_lock<std::mutex> guard(object->lock);
    auto ready = [&] { return object->signaled; };
    bool got;
    if (milliseconds == INFINITE) {
        // The predicate is tested before sleeping, so an object that is already signaled returns
        // at once, and spurious wake-ups are ignored.
        object->changed.wait(guard, ready);
        got = true;
    } else {
        got = object->changed.wait_for(guard, std::chrono::milliseconds(milliseconds), ready);
    }
    if (!got) {
        // Release the object before moving the clock, so that AdvanceClock does not run with its
        // lock held.
        guard.unlock();
        // The full time-out is added: a 50 ms wait that expires adds 50, while one that is
        // satisfied adds nothing.
        if (host::IsVirtualClock()) host::AdvanceClock(milliseconds);
        return WAIT_TIMEOUT;
    }
    // Still under the lock taken for the wait, so just one waiter consumes an auto-reset event.
    // Manual-reset events and ended threads stay signaled for later waits.
    if (event && !event->manualReset) object->signaled = false;
    return WAIT_OBJECT_0;
}

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, DWORD, LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags,
                           LPDWORD threadId) {
    if (start == nullptr) return nullptr;
    auto thread = std::make_shared<host::Thread>();
    thread->resumeRequested = (flags & CREATE_SUSPENDED) == 0;
    // The worker uses a plain pointer. `Kernel::threads` holds the owning reference until the
    // worker is joined, so closing the handle early does not free the object under it.
    host::Thread* raw = thread.get();
    thread->worker = std::thread([raw, start, parameter] {
        {
            std::unique_lock<std::mutex> guard(raw->lock);
            // Without CREATE_SUSPENDED the flag is already true and the worker passes straight
            // through.
            raw->changed.wait(guard, [raw] { return raw->resumeRequested; });
            raw->started = true;
        }
        // Runs without the thread's lock, so others can wait on, resume or close the handle
        // meanwhile.
        const DWORD code = start(parameter);
        {
            std::lock_guard<std::mutex> guard(raw->lock);
            raw->exitCode = code;
            raw->signaled = true;
        }
        raw->changed.notify_all();
    });
    host::Kernel& k = host::GetKernel();
    std::lock_guard<std::mutex> guard(k.lock);
    k.threads.push_back(thread);
    // Guarded by `Kernel::lock`. Ids go 100, 101 and so on, advancing even when the caller passes
    // no `threadId`.
    static DWORD nextId = 100;
    if (threadId != nullptr) *threadId = nextId;
    ++nextId;
    host::AddTrace("thread", "create");
    return host::AddHandle(thread);
}

DWORD WINAPI ResumeThread(HANDLE handle) {
    auto thread = std::dynamic_pointer_cast<host::Thread>(host::Lookup(handle));
    if (!thread) return 0xFFFFFFFFu;
    DWORD previous;
    {
        std::lock_guard<std::mutex> guard(thread->lock);
        // Suspension is a flag, not a count: the first resume of a suspended thread returns 1,
        // later ones return 0.
        previous = thread->resumeRequested ? 0 : 1;
        thread->resumeRequested = true;
    }
    thread->changed.notify_all();
    return previous;
}

// Closing a thread's handle does not end the thread; a thread that has ended
// is joined here, one still running at the next reset of the device.
BOOL WINAPI CloseHandle(HANDLE handle) {
    // File handles are tried first; only what that call does not accept is looked up among the
    // kernel objects.
    if (host::CloseFileHandle(handle)) return TRUE;
    host::Kernel& k = host::GetKernel();
    std::shared_ptr<host::KernelObject> object;
    {
        std::lock_guard<std::mutex> guard(k.lock);
        auto found = k.handles.find(reinterpret_cast<uintptr_t>(handle));
        if (found == k.handles.end()) {
            host::lastError = ERROR_INVALID_HANDLE;
            return FALSE;
        }
        // Holding a reference past the erase lets the object be destroyed after the kernel lock is
        // released, and lets the thread case below still use it.
        object = found->second;
        k.handles.erase(found);
    }
    if (auto thread = std::dynamic_pointer_cast<host::Thread>(object)) {
        bool ended;
        {
            std::lock_guard<std::mutex> guard(thread->lock);
            ended = thread->signaled;
        }
        host::AddTrace("thread", ended ? "close ended" : "close running");
        // A thread cannot join itself, hence the id check.
        if (ended && thread->worker.joinable() && thread->worker.get_id() != std::this_thread::get_id()) {
            thread->worker.join();
            std::lock_guard<std::mutex> guard(k.lock);
            // Dropped only after the join, because destroying a `std::thread` that is still
            // joinable terminates the process.
            std::erase(k.threads, thread);
        }
    }
    return TRUE;
}
