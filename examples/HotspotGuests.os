// Managing the hotspot users of a MikroTik router with the MK add-in from OneScript.
//
//   oscript HotspotGuests.os give guest1 s3cret     gives the guest access
//   oscript HotspotGuests.os end guest1             ends it (the user's entries, cookies and sessions)
//
// MK_LIBRARY names the library file of the same bitness as oscript (MK-windows-x64.dll,
// MK-windows-x86.dll or MK-linux-x64.so) or the package MK-<version>.zip; MK_ROUTER,
// MK_ROUTER_PORT, MK_ADMIN and MK_ADMIN_PASSWORD the router, its API port and its administrator
// (default 192.168.88.1, 8728, admin, empty password). Every call blocks until the router
// answers; on Windows a failed Init shows a modal message box. The add-in's trace goes to
// standard output: oscript HotspotGuests.os end guest1 > trace.txt
// For Cyrillic guest names start oscript under a Cyrillic code page (Linux: LANG=ru_RU.UTF-8).
// OneScript keeps every add-in object, and so its router session, until the process ends: each
// run makes one object.

Function Setting(Name, Default)
	Value = GetEnvironmentVariable(Name);
	If Value = Undefined Or Value = "" Then
		Return Default;
	EndIf;
	Return Value;
EndFunction

Function ConnectRouter(Address, Port, AdminName, AdminPassword)
	Library = Setting("MK_LIBRARY", "");
	If Library = "" Then
		Raise "Set MK_LIBRARY to the MK library file";
	EndIf;
	// False, with no word why, when the file is missing or does not load.
	If Not AttachAddIn(Library, "MK", AddInType.Native) Then
		Raise "Could not attach the MK library " + Library;
	EndIf;
	// OneScript names the type after the class the library declares, CAddInNative.
	Router = New("AddIn.MK.CAddInNative");
	// Init connects and logs in; False after the "Could not connect." / "Could not login." notice.
	If Not Router.Init(Address, Port, AdminName, AdminPassword) Then
		Return Undefined;
	EndIf;
	Return Router;
EndFunction

Function DefaultRouter()
	Return ConnectRouter(Setting("MK_ROUTER", "192.168.88.1"), Number(Setting("MK_ROUTER_PORT", "8728")),
		Setting("MK_ADMIN", "admin"), Setting("MK_ADMIN_PASSWORD", ""));
EndFunction

Function GiveGuestAccess(GuestName, GuestPassword)
	Router = DefaultRouter();
	If Router = Undefined Then
		Message("The router did not accept the connection");
		Return False;
	EndIf;
	If Router.IsUser(GuestName) Then
		Message("Guest " + GuestName + " already has access");
		Return True;
	EndIf;
	If Router.AddUser(GuestName, GuestPassword) Then
		Message("Guest " + GuestName + " added");
		Return True;
	EndIf;
	// The router refused (the name is taken), the connection broke, or the name or password
	// cannot travel as written (the trace says which).
	Message("Guest " + GuestName + " could not be added");
	Return False;
EndFunction

Function EndGuestAccess(GuestName)
	Router = DefaultRouter();
	If Router = Undefined Then
		Return False;
	EndIf;
	// Removes every user entry of that name, every cookie of that user and logs its devices
	// out. Called as a statement, Router.RemoveUser(GuestName); does the same work and drops
	// the answer.
	If Not Router.RemoveUser(GuestName) Then
		Message("No user, cookie or session named " + GuestName);
		Return False;
	EndIf;
	Message("Access of " + GuestName + " ended");
	Return True;
EndFunction

Arguments = CommandLineArguments;
Done = False;
If Arguments.Count() = 3 And Arguments[0] = "give" Then
	Done = GiveGuestAccess(Arguments[1], Arguments[2]);
ElsIf Arguments.Count() = 2 And Arguments[0] = "end" Then
	Done = EndGuestAccess(Arguments[1]);
Else
	Message("usage: oscript HotspotGuests.os give NAME PASSWORD | end NAME");
EndIf;
If Not Done Then
	Exit(1);
EndIf;
