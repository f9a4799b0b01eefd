// A common module on the server, e.g. ГостевойWiFi (flags Сервер and Вызов сервера; not Клиент):
// many guests in one router session. Every client calls it the same way, the web and mobile
// clients too, which run no native library of the package:
//     Итоги = ГостевойWiFi.ВыдатьДоступ(Гости);
// Attach in every server call before creating the object: each call may run on another server of
// the cluster, Windows or Linux, 32- or 64-bit, and the platform takes that server's library from
// the package. On a server nobody sees a message box: a failed Init's notice goes to standard
// error (Linux) or is not shown (a service); test its result. In safe mode (an external data
// processor, an extension) the attach is refused; under a security profile the profile must allow
// the add-in.

// Гости: массив структур с полями Имя и Пароль. Возвращает соответствие: имя гостя — Истина,
// если роутер создал пользователя. Все гости — в одном сеансе API: один вход на роутер.
Функция ВыдатьДоступ(Гости) Экспорт
	Итоги = Новый Соответствие;
	Роутер = ПодключитьРоутер();
	Для Каждого Гость Из Гости Цикл
		Итоги.Вставить(Гость.Имя, Роутер <> Неопределено И Роутер.ДобавитьПользователя(Гость.Имя, Гость.Пароль));
	КонецЦикла;
	// Роутер ends with this call, and with it the router's API session.
	Возврат Итоги;
КонецФункции

// Удаляет гостей (записи, cookies, активные сеансы: устройства отключаются сразу).
Функция ЗакрытьДоступ(ИменаГостей) Экспорт
	Итоги = Новый Соответствие;
	Роутер = ПодключитьРоутер();
	Для Каждого Имя Из ИменаГостей Цикл
		Итоги.Вставить(Имя, Роутер <> Неопределено И Роутер.УдалитьПользователя(Имя));
	КонецЦикла;
	Возврат Итоги;
КонецФункции

// The object, logged in; Неопределено when the router refused (the trace says why).
Функция ПодключитьРоутер()
	Попытка
		Подключена = ПодключитьВнешнююКомпоненту("ОбщийМакет.MK", "MikroTik", ТипВнешнейКомпоненты.Native);
	Исключение
		ЗаписьЖурналаРегистрации("MK", УровеньЖурналаРегистрации.Ошибка, , , ПодробноеПредставлениеОшибки(ИнформацияОбОшибке()));
		Подключена = Ложь;
	КонецПопытки;
	Если Не Подключена Тогда
		ВызватьИсключение "Внешняя компонента MK не подключена на сервере (см. журнал регистрации)";
	КонецЕсли;
	Роутер = Новый("AddIn.MikroTik.MK");
	// The address and the administrator stay on the server, where the configuration keeps them.
	Если Не Роутер.Инициализация("192.168.88.1", 8728, "admin", "") Тогда
		ЗаписьЖурналаРегистрации("MK", УровеньЖурналаРегистрации.Предупреждение, , , "Роутер не принял подключение");
		Возврат Неопределено;
	КонецЕсли;
	Возврат Роутер;
КонецФункции
