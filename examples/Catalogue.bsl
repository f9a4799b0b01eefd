// With the standard subsystems library: the administrator loads MK-1.3.0.zip into the catalogue
// «Внешние компоненты» (НСИ и администрирование → Внешние компоненты → Добавить → Из файла);
// it reads the identifier MK, the title «Пользователи хотспота MikroTik» and the version from the
// package. Code then attaches by that identifier (the library's 3.1 editions spell it so); on the
// client the library installs the add-in itself, asking the user first with ТекстПояснения.

&НаСервере
Функция ЕстьПользовательНаСервере(ИмяГостя)
	Результат = ВнешниеКомпонентыСервер.ПодключитьКомпоненту("MK");
	Если Не Результат.Подключено Тогда
		ВызватьИсключение Результат.ОписаниеОшибки;
	КонецЕсли;
	Роутер = Результат.ПодключаемыйМодуль; // the library created it as Новый("AddIn.<its name>.MK")
	Если Не Роутер.Инициализация("192.168.88.1", 8728, "admin", "") Тогда
		Возврат Ложь;
	КонецЕсли;
	Возврат Роутер.ПользовательСуществует(ИмяГостя);
КонецФункции

// On the client the library caches the object it made for the rest of the client session
// (Кэшировать = Истина by default): every later attach gets the same object back, and with it the
// router session its Init opened, which stays open until the user quits the application (one API
// session per running client, counted against the router's limit; the next Init on it closes the
// old session first). Here each command means a fresh object, whose session ends with it:
// Кэшировать = Ложь.
&НаКлиенте
Процедура ПроверитьГостя(Команда)
	ПараметрыПодключения = ВнешниеКомпонентыКлиент.ПараметрыПодключения();
	ПараметрыПодключения.Кэшировать = Ложь;
	ПараметрыПодключения.ТекстПояснения = "Внешняя компонента MK выдаёт и забирает гостевой доступ к Wi-Fi на роутере MikroTik.";
	ВнешниеКомпонентыКлиент.ПодключитьКомпоненту(Новый ОписаниеОповещения("ПослеПодключения", ЭтотОбъект), "MK",
		ПараметрыПодключения);
КонецПроцедуры

&НаКлиенте
Процедура ПослеПодключения(Результат, ДополнительныеПараметры) Экспорт
	Если Не Результат.Подключено Тогда
		Сообщить(Результат.ОписаниеОшибки);
		Возврат;
	КонецЕсли;
	Роутер = Результат.ПодключаемыйМодуль;
	// Log in first: a fresh object has no router session, and ПользовательСуществует would answer Ложь.
	Роутер.НачатьВызовИнициализация(Новый ОписаниеОповещения("ПослеВхода", ЭтотОбъект, Роутер),
		"192.168.88.1", 8728, "admin", "");
КонецПроцедуры

&НаКлиенте
Процедура ПослеВхода(Вошли, ПараметрыВызова, Роутер) Экспорт
	Если Не Вошли Тогда
		Сообщить("Роутер не принял подключение");
		Возврат;
	КонецЕсли;
	Роутер.НачатьВызовПользовательСуществует(Новый ОписаниеОповещения("ПослеПроверки", ЭтотОбъект, Роутер), "guest1");
КонецПроцедуры

&НаКлиенте
Процедура ПослеПроверки(Есть, ПараметрыВызова, Роутер) Экспорт
	Сообщить(?(Есть, "У гостя guest1 есть доступ", "Гостя guest1 на роутере нет"));
КонецПроцедуры
