// MK on the client, where the configuration forbids synchronous calls (those on the standard
// subsystems do; Асинх and Ждать need 8.3.18 or later): attach, install on the user's consent,
// and call each method asynchronously. MK then runs in the thin or thick client on the user's
// computer and reaches the router from there; the web and mobile clients run no native library,
// so call MK on the server for them (HotspotGuests.bsl). The administrator's password is in client
// code here: where users must not learn it, call MK on the server too. Every call still waits for
// the router (IsUser at least 1 s), without freezing the form.

&НаКлиенте
Асинх Процедура ВыдатьДоступ(Команда)
	Если Не Ждать ПодключитьMKАсинх() Тогда
		Возврат;
	КонецЕсли;
	Роутер = Новый("AddIn.MikroTik.MK");
	// The promise of a method's ...Асинх call gives its value in .Значение.
	Ответ = Ждать Роутер.ИнициализацияАсинх("192.168.88.1", 8728, "admin", "");
	Если Не Ответ.Значение Тогда
		Сообщить("Роутер не принял подключение");
		Возврат;
	КонецЕсли;
	Ответ = Ждать Роутер.ДобавитьПользователяАсинх("guest1", "s3cret");
	Сообщить(?(Ответ.Значение, "Гость добавлен", "Не удалось добавить гостя"));
	Роутер = Неопределено; // ends the router's API session (Закрыть does nothing)
КонецПроцедуры

// Истина when the add-in is attached; installs it first when the user agrees.
&НаКлиенте
Асинх Функция ПодключитьMKАсинх()
	Если Ждать ПопытатьсяПодключитьMKАсинх() Тогда
		Возврат Истина;
	КонецЕсли;
	// Not installed on this computer. Never silently (1C's development standard 700): say what the
	// add-in is for and install it only on the user's consent.
	ТекстВопроса = "Чтобы выдавать гостям доступ к Wi-Fi, на этот компьютер нужно установить
		|внешнюю компоненту MK: она ведёт пользователей хотспота роутера MikroTik.
		|Установить её сейчас?";
	Ответ = Ждать ВопросАсинх(ТекстВопроса, РежимДиалогаВопрос.ДаНет);
	Если Ответ <> КодВозвратаДиалога.Да Тогда
		Возврат Ложь;
	КонецЕсли;
	Попытка
		Ждать УстановитьВнешнююКомпонентуАсинх("ОбщийМакет.MK");
	Исключение
		Сообщить("Внешняя компонента MK не установлена: " + КраткоеПредставлениеОшибки(ИнформацияОбОшибке()));
		Возврат Ложь;
	КонецПопытки;
	Возврат Ждать ПопытатьсяПодключитьMKАсинх();
КонецФункции

&НаКлиенте
Асинх Функция ПопытатьсяПодключитьMKАсинх()
	// An add-in not installed may raise rather than answer Ложь.
	Попытка
		Подключена = Ждать ПодключитьВнешнююКомпонентуАсинх("ОбщийМакет.MK", "MikroTik", ТипВнешнейКомпоненты.Native);
	Исключение
		Подключена = Ложь;
	КонецПопытки;
	Возврат Подключена;
КонецФункции
