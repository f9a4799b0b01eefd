// Arbitrary listings for the hotspot walks: a loopback router logs the client in and then
// answers whatever it is sent with the input's bytes. Input: one mode byte, one name-length
// byte n, n bytes of the wanted name (each widened to one code unit; the two walks skip a name
// the code page cannot hold, as the methods refuse it), then the router's bytes.
//   mode % 5: IsUser, RemoveUser, RemoveUsersByName, RemoveCookiesByName, AddUser
// Built with MK_FUZZ_TLS (tls_walk_fuzz) the router speaks TLS and the client pins its certificate.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "include/types.h"
#include "operations/call_as_func.h"
#include "operations/method_bodies.h"
#include "platform/platform.h"
#include "routerapi/api_connection.h"
#include "args.h"
#include "scripted_router.h"
#include "routerapi/trace.h"

namespace {

using namespace mk;

void NoWait(unsigned) {}
void NoNotice(const char*) {}

struct Setup {
    Setup() {
        platform::SetWaitHook(NoWait);
        platform::SetNoticeHook(NoNotice);
        platform::LockInit(&lock);
    }
    // The trace made and dropped: on the null device the wire would not make it at all.
    std::FILE* quiet = [] {
        std::FILE* sink = std::fopen("/dev/zero", "w");
        routerapi::SetTraceSink(sink);
        return sink;
    }();
#ifdef MK_FUZZ_TLS
    ScriptedRouter router{ScriptedRouter::Transport::kTls};
#else
    ScriptedRouter router;
#endif
    platform::LockStorage lock;
};

Setup* setup = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setup = new Setup;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    int mode = data[0] % 5;
    size_t nameLength = data[1] % 16;
    if (size < 2 + nameLength) return 0;
    std::u16string name;
    for (size_t i = 0; i < nameLength; ++i) name += static_cast<char16_t>(data[2 + i]);
    const operations::WideText wantedText(name.c_str());
    std::string wantedBytes;  // the walks get a name as the methods make it: one the code page holds
    if (!wantedText.ToExactAnsi(wantedBytes) && (mode == 2 || mode == 3)) return 0;
    const operations::WantedName wantedName(wantedText, wantedBytes);
    setup->router.Serve(std::string(reinterpret_cast<const char*>(data) + 2 + nameLength, size - 2 - nameLength));

#ifdef MK_FUZZ_TLS
    const std::string address = setup->router.PinnedAddress();
#else
    const std::string address = "127.0.0.1";
#endif
    std::unique_ptr<routerapi::ApiConnection> connection(
        new routerapi::ApiConnection(address, "admin", "", setup->router.Port()));
    if (connection->Error()) std::abort();  // the loopback router always logs in
    operations::ConnectionSlot slot{setup->lock, connection};
    Args params;
    params.Text(name).Text(u"pw");
    tVariant result = Args::Blank(VTYPE_EMPTY);
    switch (mode) {
        case 0: operations::CallAsFunc(slot, operations::kMethodIsUser, &result, params.Data(), 1); break;
        case 1: operations::CallAsFunc(slot, operations::kMethodRemoveUser, &result, params.Data(), 1); break;
        case 2: operations::RemoveUsersByName(*connection, wantedName); break;
        case 3: operations::RemoveCookiesByName(*connection, wantedName); break;
        default: operations::CallAsFunc(slot, operations::kMethodAddUser, &result, params.Data(), 2); break;
    }
    if ((mode <= 1 || mode == 4) && result.vt != VTYPE_BOOL) std::abort();
    connection.reset();
    setup->router.Finish();
    return 0;
}
