// What each method does (the bodies CallAsFunc's table runs) and the routines RemoveUser is made of.
#pragma once

#include "../include/types.h"
#include "../routerapi/api_connection.h"
#include "call_as_func.h"
#include "listing.h"
#include "parameters.h"

namespace mk {
namespace operations {

// Each sets *result to VTYPE_BOOL (result may be null) and never reports through its return.
void Init(ConnectionSlot slot, tVariant* result, const Parameters& parameters);
void AddUser(ConnectionSlot slot, tVariant* result, const Parameters& parameters);
void IsUser(ConnectionSlot slot, tVariant* result, const Parameters& parameters);
void RemoveUser(ConnectionSlot slot, tVariant* result, const Parameters& parameters);

// What a walk over a listing found: matching entries, and whether every step went through.
struct WalkResult {
    bool matched = false;  // at least one entry carried the wanted name
    bool complete = true;  // the listing was read whole and every removal was answered
};

WalkResult RemoveUsersByName(routerapi::ApiConnection& connection, const WantedName& wantedName);
WalkResult RemoveCookiesByName(routerapi::ApiConnection& connection, const WantedName& wantedName);
// `/ip/hotspot/active/print`, then `/ip/hotspot/active/remove =.id=*5` for each device of the user.
WalkResult RemoveSessionsByName(routerapi::ApiConnection& connection, const WantedName& wantedName);
// True when the remove sentence went out and its answer ended with !done and no trap. The id
// goes as the listing's bytes were ("*5").
bool RemoveUserById(routerapi::ApiConnection& connection, const std::string& id);
bool RemoveCookieById(routerapi::ApiConnection& connection, const std::string& id);
bool RemoveSessionById(routerapi::ApiConnection& connection, const std::string& id);

}  // namespace operations
}  // namespace mk
