// AddUser, IsUser and RemoveUser, and the walks and removals RemoveUser is made of.
#include <string>
#include <utility>

#include "../routerapi/trace.h"
#include "listing.h"
#include "lock_guard.h"
#include "method_bodies.h"

namespace mk {
namespace operations {

namespace {

const unsigned kSettleWait = 100;  // after an add, after each removal, at the end of RemoveUser
const unsigned kIsUserWait = 1000;  // at the end of IsUser

// The user, cookie or active-session listing: entries whose nameAttribute holds wantedName are
// removed one by one in listing order, each with its own remove sentence and answer.
WalkResult RemoveByName(routerapi::ApiConnection& connection, const WantedName& wantedName, const char* listCommand,
                        const char* nameAttribute, bool (*removeById)(routerapi::ApiConnection&, const std::string&)) {
    WalkResult result;
    const routerapi::Block* listing = ReadListing(connection, listCommand);
    if (!listing) {
        result.complete = false;
        return result;
    }
    EntryWords words;
    for (routerapi::SentenceView entry : *listing) {
        if (!FindEntry(entry, nameAttribute, words) || !ValueIs(entry, words.name, nameAttribute, wantedName)) {
            continue;
        }
        result.matched = true;
        if (!removeById(connection, ValueOf(entry, words.id, kIdAttribute))) {
            result.complete = false;
        }
    }
    return result;
}

bool RemoveById(routerapi::ApiConnection& connection, const char* removeCommand, const std::string& id) {
    routerapi::Sentence request;
    request.szSentence.push_back(removeCommand);
    request.szSentence.push_back(kIdAttribute + id);
    routerapi::Block answer;
    bool sent = false;
    bool whole = Exchange(connection, request, answer, &sent);
    if (!sent) {
        return false;
    }
    connection.Trace().Flush();
    platform::Wait(kSettleWait);
    return whole && !answer.hadTrap;
}

// True when the code page holds the user name exactly (its bytes then in ansiName); otherwise
// one trace line says why. Under 1252 "Иван" would be stored as "????" and never be found or
// removed by its name.
bool AcceptName(const char* method, const WideText& name, std::string& ansiName) {
    if (name.ToExactAnsi(ansiName)) {
        return true;
    }
    routerapi::TraceLine("%s refused: code page %u cannot hold the user name exactly\n", method,
                         platform::AnsiCodePage());
    return false;
}

// A new user's password goes one byte a unit: a unit above U+00FF would become a byte the guest
// does not type.
bool AcceptPassword(const WideText& password) {
    if (FitsEightBits(password)) {
        return true;
    }
    routerapi::TraceLine("AddUser refused: the password has a character above U+00FF\n");
    return false;
}

}  // namespace

// `/ip/hotspot/user/add =name=bob =password=s3cret`: True only when the router created the user.
void AddUser(ConnectionSlot slot, tVariant* result, const Parameters& parameters) {
    WideText name;
    WideText password;
    std::string ansiName;
    if (!ReadText(parameters, 0, name) || !ReadText(parameters, 1, password) ||
        !AcceptName("AddUser", name, ansiName) || !AcceptPassword(password)) {
        SetResult(result, false);
        return;
    }
    SetResult(result, true);
    ConnectionLockGuard lock(slot);
    if (!slot.apiConnection) {
        SetResult(result, false);
        return;
    }
    routerapi::Sentence request;
    request.szSentence.push_back("/ip/hotspot/user/add");
    request.szSentence.push_back(kUserNameAttribute + ansiName);
    request.szSentence.push_back("=password=" + TruncateToNarrow(password.Units()));
    routerapi::Block answer;
    if (!Exchange(*slot.apiConnection, request, answer)) {
        SetResult(result, false);
        return;
    }
    slot.apiConnection->Trace().Flush();
    platform::Wait(kSettleWait);
    if (answer.hadTrap) {
        SetResult(result, false);
    }
}

// True when some entry of a user listing read whole carries the name, unit for unit as the code
// page reads it. Waits 1000 ms at the end on every path, a refused name and no connection too.
void IsUser(ConnectionSlot slot, tVariant* result, const Parameters& parameters) {
    WideText text;
    std::string ansiName;
    if (!ReadText(parameters, 0, text) || !AcceptName("IsUser", text, ansiName)) {
        SetResult(result, false);
        platform::Wait(kIsUserWait);  // a script that polls keeps its pace, as without a connection
        return;
    }
    const WantedName wantedName(std::move(text), std::move(ansiName));
    ConnectionLockGuard lock(slot);
    SetResult(result, false);
    bool found = false;
    const routerapi::Block* listing =
        slot.apiConnection ? ReadListing(*slot.apiConnection, "/ip/hotspot/user/print") : nullptr;
    if (listing) {
        EntryWords words;
        for (routerapi::SentenceView entry : *listing) {
            if (FindEntry(entry, kUserNameAttribute, words) &&
                ValueIs(entry, words.name, kUserNameAttribute, wantedName)) {
                found = true;
            }
        }
    }
    SetResult(result, found);
    lock.Leave();
    platform::Wait(kIsUserWait);
}

// True when user entries, cookies or active sessions of the name were found and every one of them
// was removed: a guest taken back is also logged out. Waits 100 ms at the end on every path.
void RemoveUser(ConnectionSlot slot, tVariant* result, const Parameters& parameters) {
    WideText text;
    std::string ansiName;
    if (!ReadText(parameters, 0, text) || !AcceptName("RemoveUser", text, ansiName)) {
        SetResult(result, false);
        platform::Wait(kSettleWait);  // as without a connection
        return;
    }
    const WantedName wantedName(std::move(text), std::move(ansiName));
    ConnectionLockGuard lock(slot);
    SetResult(result, false);
    if (slot.apiConnection) {
        WalkResult users = RemoveUsersByName(*slot.apiConnection, wantedName);
        WalkResult cookies = RemoveCookiesByName(*slot.apiConnection, wantedName);
        WalkResult sessions = RemoveSessionsByName(*slot.apiConnection, wantedName);
        SetResult(result, (users.matched || cookies.matched || sessions.matched) && users.complete &&
                              cookies.complete && sessions.complete);
    }
    lock.Leave();
    platform::Wait(kSettleWait);
}

WalkResult RemoveUsersByName(routerapi::ApiConnection& connection, const WantedName& wantedName) {
    return RemoveByName(connection, wantedName, "/ip/hotspot/user/print", kUserNameAttribute, RemoveUserById);
}

WalkResult RemoveCookiesByName(routerapi::ApiConnection& connection, const WantedName& wantedName) {
    return RemoveByName(connection, wantedName, "/ip/hotspot/cookie/print", kOwnerAttribute, RemoveCookieById);
}

WalkResult RemoveSessionsByName(routerapi::ApiConnection& connection, const WantedName& wantedName) {
    return RemoveByName(connection, wantedName, "/ip/hotspot/active/print", kOwnerAttribute, RemoveSessionById);
}

bool RemoveUserById(routerapi::ApiConnection& connection, const std::string& id) {
    return RemoveById(connection, "/ip/hotspot/user/remove", id);
}

bool RemoveCookieById(routerapi::ApiConnection& connection, const std::string& id) {
    return RemoveById(connection, "/ip/hotspot/cookie/remove", id);
}

bool RemoveSessionById(routerapi::ApiConnection& connection, const std::string& id) {
    return RemoveById(connection, "/ip/hotspot/active/remove", id);
}

}  // namespace operations
}  // namespace mk
