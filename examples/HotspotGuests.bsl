// Managing the hotspot users of a MikroTik router with the MK add-in.
// The configuration keeps the package (MK-1.2.0.zip) in the common template "MK" (type: Add-in).
// Attach the add-in where a router is reachable: every call blocks until the router answers,
// and a failed Init shows a modal message box, so call it on the client (or a server with a desktop).

// ---- English method names ----

Function ConnectRouter(Address, Port, AdminName, AdminPassword) Export
	If Not AttachAddIn("CommonTemplate.MK", "MikroTik", AddInType.Native) Then
		Raise "The MK add-in could not be attached";
	EndIf;
	Router = New("AddIn.MikroTik.MK");
	// Init connects and logs in; False after the "Could not connect." / "Could not login." box.
	If Not Router.Init(Address, Port, AdminName, AdminPassword) Then
		Return Undefined;
	EndIf;
	Return Router;
EndFunction

Procedure GiveGuestAccess(GuestName, GuestPassword) Export
	Router = ConnectRouter("192.168.88.1", 8728, "admin", "");
	If Router = Undefined Then
		Message("The router did not accept the connection");
		Return;
	EndIf;
	If Router.IsUser(GuestName) Then
		Message("Guest " + GuestName + " already has access");
		Return;
	EndIf;
	If Router.AddUser(GuestName, GuestPassword) Then
		Message("Guest " + GuestName + " added");
	Else
		// The router refused (the name is taken), the connection broke, or the name or password
		// cannot travel as written (the trace says which).
		Message("Guest " + GuestName + " could not be added");
	EndIf;
EndProcedure

Procedure EndGuestAccess(GuestName) Export
	Router = ConnectRouter("192.168.88.1", 8728, "admin", "");
	If Router = Undefined Then
		Return;
	EndIf;
	// Removes every user entry of that name, every cookie of that user and logs its devices out.
	If Not Router.RemoveUser(GuestName) Then
		Message("No user, cookie or session named " + GuestName);
	EndIf;
EndProcedure

// ---- Русские имена методов ----

Функция ПодключитьРоутер(Адрес, Порт, Администратор, ПарольАдминистратора) Экспорт
	Если Не ПодключитьВнешнююКомпоненту("ОбщийМакет.MK", "MikroTik", ТипВнешнейКомпоненты.Native) Тогда
		ВызватьИсключение "Не удалось подключить внешнюю компоненту MK";
	КонецЕсли;
	Роутер = Новый("AddIn.MikroTik.MK");
	Если Не Роутер.Инициализация(Адрес, Порт, Администратор, ПарольАдминистратора) Тогда
		Возврат Неопределено;
	КонецЕсли;
	Возврат Роутер;
КонецФункции

Процедура ВыдатьДоступГостю(ИмяГостя, ПарольГостя) Экспорт
	Роутер = ПодключитьРоутер("192.168.88.1", 8728, "admin", "");
	Если Роутер = Неопределено Тогда
		Сообщить("Роутер не принял подключение");
		Возврат;
	КонецЕсли;
	Если Роутер.ПользовательСуществует(ИмяГостя) Тогда
		Сообщить("У гостя " + ИмяГостя + " уже есть доступ");
		Возврат;
	КонецЕсли;
	Если Роутер.ДобавитьПользователя(ИмяГостя, ПарольГостя) Тогда
		Сообщить("Гость " + ИмяГостя + " добавлен");
	Иначе
		Сообщить("Не удалось добавить гостя " + ИмяГостя);
	КонецЕсли;
КонецПроцедуры

Процедура ЗакрытьДоступГостю(ИмяГостя) Экспорт
	Роутер = ПодключитьРоутер("192.168.88.1", 8728, "admin", "");
	Если Роутер = Неопределено Тогда
		Возврат;
	КонецЕсли;
	Если Не Роутер.УдалитьПользователя(ИмяГостя) Тогда
		Сообщить("Нет пользователя, cookie или сеанса с именем " + ИмяГостя);
	КонецЕсли;
КонецПроцедуры
