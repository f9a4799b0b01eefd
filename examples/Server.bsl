// On the server (and the way to serve the web client, which runs none of the package's native
// libraries): attach in every server call before creating the object, because each call may run
// on another server of the cluster, Windows or Linux, 32- or 64-bit. On a server nobody sees a
// message box: a failed Init's notice goes to standard error (Linux) or is not shown (a service).

&НаСервере
Функция ВыдатьДоступНаСервере(ИмяГостя, ПарольГостя)
	Если Не ПодключитьВнешнююКомпоненту("ОбщийМакет.MK", "MikroTik", ТипВнешнейКомпоненты.Native) Тогда
		ВызватьИсключение "Внешняя компонента MK не подключена на сервере";
	КонецЕсли;
	Роутер = Новый("AddIn.MikroTik.MK");
	Если Не Роутер.Инициализация("192.168.88.1", 8728, "admin", "") Тогда
		Возврат Ложь;
	КонецЕсли;
	// Роутер ends with this call, and with it the router's API session.
	Возврат Роутер.ДобавитьПользователя(ИмяГостя, ПарольГостя);
КонецФункции

&НаКлиенте
Процедура ВыдатьДоступ(Команда)
	// The same in the thin, thick and web client: the add-in works on the server only.
	Если ВыдатьДоступНаСервере("guest1", "s3cret") Тогда
		Сообщить("Гость добавлен");
	КонецЕсли;
КонецПроцедуры
