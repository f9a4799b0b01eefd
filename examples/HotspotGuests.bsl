// Managing the hotspot users of a MikroTik router with the MK add-in: a form module whose commands
// give and end a guest's access. The configuration keeps the package (MK-1.3.0.zip) in the common
// template "MK" (type: Add-in).
// MK works on the server here: every client (thin, thick, web, mobile) calls it the same way, and
// the client makes no synchronous call, which configurations on the standard subsystems forbid.
// The client waits for the server call (IsUser alone takes a second). To run MK on the user's
// computer instead: AsyncClient.bsl, InstallAndAttach.bsl.
// The router's API session lives as long as the object: here, one server call.

// ---- English method names ----

&AtServerNoContext
Function ConnectRouter()
	// Attach in every server call: each may run on another server of the cluster.
	Try
		Attached = AttachAddIn("CommonTemplate.MK", "MikroTik", AddInType.Native);
	Except
		WriteLogEvent("MK", EventLogLevel.Error, , , DetailErrorDescription(ErrorInfo()));
		Attached = False;
	EndTry;
	If Not Attached Then
		Raise "The MK add-in could not be attached on the server (see the event log)";
	EndIf;
	Router = New("AddIn.MikroTik.MK");
	// Init connects and logs in; False when it cannot (on a server nobody sees its message box).
	// The address and the administrator stay on the server, where the configuration keeps them.
	If Not Router.Init("192.168.88.1", 8728, "admin", "") Then
		Return Undefined;
	EndIf;
	Return Router;
EndFunction

&AtServerNoContext
Function GiveGuestAccessAtServer(GuestName, GuestPassword)
	Router = ConnectRouter();
	If Router = Undefined Then
		Return "The router did not accept the connection";
	EndIf;
	If Router.IsUser(GuestName) Then
		Return "Guest " + GuestName + " already has access";
	EndIf;
	If Router.AddUser(GuestName, GuestPassword) Then
		Return "Guest " + GuestName + " added";
	EndIf;
	// The router refused (the name is taken), the connection broke, or the name or password
	// cannot travel as written (the trace says which).
	Return "Guest " + GuestName + " could not be added";
EndFunction

&AtServerNoContext
Function EndGuestAccessAtServer(GuestName)
	Router = ConnectRouter();
	If Router = Undefined Then
		Return "The router did not accept the connection";
	EndIf;
	// Removes every user entry of that name, every cookie of that user and logs its devices out.
	If Router.RemoveUser(GuestName) Then
		Return "Guest " + GuestName + " removed and logged out";
	EndIf;
	Return "No user, cookie or session named " + GuestName;
EndFunction

&AtClient
Procedure GiveAccess(Command)
	Message(GiveGuestAccessAtServer("guest1", "s3cret"));
EndProcedure

&AtClient
Procedure EndAccess(Command)
	Message(EndGuestAccessAtServer("guest1"));
EndProcedure

// ---- Русские имена методов ----

&НаСервереБезКонтекста
Функция ПодключитьРоутер()
	// Подключать в каждом серверном вызове: он может выполняться на другом сервере кластера.
	Попытка
		Подключена = ПодключитьВнешнююКомпоненту("ОбщийМакет.MK", "MikroTik", ТипВнешнейКомпоненты.Native);
	Исключение
		ЗаписьЖурналаРегистрации("MK", УровеньЖурналаРегистрации.Ошибка, , , ПодробноеПредставлениеОшибки(ИнформацияОбОшибке()));
		Подключена = Ложь;
	КонецПопытки;
	Если Не Подключена Тогда
		ВызватьИсключение "Не удалось подключить внешнюю компоненту MK на сервере (см. журнал регистрации)";
	КонецЕсли;
	Роутер = Новый("AddIn.MikroTik.MK");
	Если Не Роутер.Инициализация("192.168.88.1", 8728, "admin", "") Тогда
		Возврат Неопределено;
	КонецЕсли;
	Возврат Роутер;
КонецФункции

&НаСервереБезКонтекста
Функция ВыдатьДоступГостюНаСервере(ИмяГостя, ПарольГостя)
	Роутер = ПодключитьРоутер();
	Если Роутер = Неопределено Тогда
		Возврат "Роутер не принял подключение";
	КонецЕсли;
	Если Роутер.ПользовательСуществует(ИмяГостя) Тогда
		Возврат "У гостя " + ИмяГостя + " уже есть доступ";
	КонецЕсли;
	Если Роутер.ДобавитьПользователя(ИмяГостя, ПарольГостя) Тогда
		Возврат "Гость " + ИмяГостя + " добавлен";
	КонецЕсли;
	Возврат "Не удалось добавить гостя " + ИмяГостя;
КонецФункции

&НаСервереБезКонтекста
Функция ЗакрытьДоступГостюНаСервере(ИмяГостя)
	Роутер = ПодключитьРоутер();
	Если Роутер = Неопределено Тогда
		Возврат "Роутер не принял подключение";
	КонецЕсли;
	Если Роутер.УдалитьПользователя(ИмяГостя) Тогда
		Возврат "Гость " + ИмяГостя + " удалён и отключён";
	КонецЕсли;
	Возврат "Нет пользователя, cookie или сеанса с именем " + ИмяГостя;
КонецФункции

&НаКлиенте
Процедура ВыдатьДоступ(Команда)
	Сообщить(ВыдатьДоступГостюНаСервере("guest1", "s3cret"));
КонецПроцедуры

&НаКлиенте
Процедура ЗакрытьДоступ(Команда)
	Сообщить(ЗакрытьДоступГостюНаСервере("guest1"));
КонецПроцедуры
