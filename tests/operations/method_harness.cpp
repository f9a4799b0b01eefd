// The harness: hooks that record, the trace captured, and calls through operations::CallAsFunc.
#include "method_harness.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstring>
#include <mutex>
#include <utility>
#include <ostream>
#include <thread>

namespace {

// Runs methods through CallAsFunc and keeps what each did: the result, the waits and notices, and
// the trace. The hooks receive no harness, so Call publishes the running one in a thread-local and
// Record tags the event with it. All harnesses share one event list under eventsMutex, and
// TakeEvents removes just the entries of its own harness.
std::mutex eventsMutex;
std::vector<std::pair<MethodHarness*, HookEvent>> events;  // with the harness whose call saw it
thread_local MethodHarness* current = nullptr;  // the harness whose call runs on this thread

void Record(const std::string& what) {
    // Outside a call there is no harness to ask, and the event counts as lock free.
    bool held = current && !LockFreeForOthers(current->lock);
    std::lock_guard<std::mutex> guard(eventsMutex);
    events.emplace_back(current, HookEvent{what, held});
}

void RecordWait(unsigned milliseconds) { Record("wait " + std::to_string(milliseconds)); }
void RecordNotice(const char* text) { Record(std::string("notice ") + text); }

const uint64_t kSentinel = 0x5A5A5A5A5A5A5A5Aull;

// Call compares the result with a second copy of this, so a method that writes nothing can be told
// from one that answers False.
tVariant SentinelResult() {
    tVariant v = Args::Blank(VTYPE_UI8);
    v.value.ullVal = kSentinel;
    v.cbElements = 0x77;
    return v;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const HookEvent& event) {
    return out << event.what << (event.lockHeld ? " (lock held)" : " (lock free)");
}

// The POSIX side keeps the lock as a pthread mutex at the start of its storage.
bool LockFreeForOthers(mk::platform::LockStorage& lock) {
    bool entered = false;
    std::thread probe([&] {
        entered = pthread_mutex_trylock(reinterpret_cast<pthread_mutex_t*>(lock.bytes)) == 0;
        if (entered) {
            mk::platform::LockLeave(&lock);
        }
    });
    probe.join();
    return entered;
}

MethodHarness::MethodHarness() : lock() {
    mk::platform::LockInit(&lock);
    mk::platform::SetWaitHook(RecordWait);
    mk::platform::SetNoticeHook(RecordNotice);
    // Events are keyed by address, and a new harness may sit where an earlier one did; this drops
    // what that one left.
    TakeEvents();
}

MethodHarness::~MethodHarness() {
    // Done before the trace is taken, so the printed tail can include the closing of the
    // connection.
    mk::operations::DropConnection(connection);
    if (::testing::Test::HasFailure()) {
        std::string trace = TakeTrace();
        size_t start = trace.size() > 4000 ? trace.size() - 4000 : 0;
        std::fprintf(stderr, "--- end of the trace ---\n%s\n", trace.c_str() + start);
    }
    mk::platform::LockDelete(&lock);
}

Outcome MethodHarness::Call(uint32_t method, Args& args) { return Call(method, args, args.Count()); }

// The count is separate from args so that a test can claim a length other than the real one.
Outcome MethodHarness::Call(uint32_t method, Args& args, long count) {
    tVariant result = SentinelResult();
    mk::operations::ConnectionSlot slot{lock, connection};
    MethodHarness* outer = current;
    current = this;
    bool answer = mk::operations::CallAsFunc(slot, method, &result, args.Data(), count);
    current = outer;
    Outcome outcome;
    outcome.answer = answer;
    tVariant sentinel = SentinelResult();
    // Compared byte for byte: a changed value counts even if vt stays the same.
    outcome.untouched = std::memcmp(&result, &sentinel, sizeof(result)) == 0;
    outcome.boolResult = !outcome.untouched && result.vt == VTYPE_BOOL && result.value.bVal;
    if (!outcome.untouched) {
        EXPECT_EQ(result.vt, VTYPE_BOOL);
    }
    return outcome;
}

Outcome MethodHarness::CallNoParams(uint32_t method) {
    Args none;
    return Call(method, none, 0);
}

Outcome MethodHarness::Init(uint16_t port, const std::u16string& user, const std::u16string& password) {
    Args args;
    args.Text(u"127.0.0.1").I4(port).Text(user).Text(password);
    return Call(mk::operations::kMethodInit, args);
}

void MethodHarness::DiscardTrace() { trace.Discard(); }

std::vector<HookEvent> MethodHarness::TakeEvents() {
    std::lock_guard<std::mutex> guard(eventsMutex);
    std::vector<HookEvent> taken;
    std::vector<std::pair<MethodHarness*, HookEvent>> others;
    for (auto& entry : events) {
        if (entry.first == this) {
            taken.push_back(entry.second);
        } else {
            others.push_back(entry);
        }
    }
    events.swap(others);
    return taken;
}

std::string MethodHarness::TakeTrace() { return trace.Take(); }
