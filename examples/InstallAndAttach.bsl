// Thin client: a native add-in from a template must be installed on the computer once before it
// can be attached (attaching one that is not installed raises an error). The common template
// "MK" (type Add-in) holds the package MK-1.2.0.zip.

&НаКлиенте
Процедура ПодключитьMK(Оповещение) Экспорт
	Если ПодключитьВнешнююКомпоненту("ОбщийМакет.MK", "MikroTik", ТипВнешнейКомпоненты.Native) Тогда
		ВыполнитьОбработкуОповещения(Оповещение, Новый("AddIn.MikroTik.MK"));
		Возврат;
	КонецЕсли;
	// Not installed yet: the platform asks the user and installs the library of this computer.
	ПослеУстановки = Новый ОписаниеОповещения("ПослеУстановкиMK", ЭтотОбъект, Оповещение);
	НачатьУстановкуВнешнейКомпоненты(ПослеУстановки, "ОбщийМакет.MK");
	// Where synchronous calls are allowed the same step is УстановитьВнешнююКомпоненту("ОбщийМакет.MK").
КонецПроцедуры

&НаКлиенте
Процедура ПослеУстановкиMK(Оповещение) Экспорт
	Если ПодключитьВнешнююКомпоненту("ОбщийМакет.MK", "MikroTik", ТипВнешнейКомпоненты.Native) Тогда
		Роутер = Новый("AddIn.MikroTik.MK");
		ВыполнитьОбработкуОповещения(Оповещение, Роутер);
	Иначе
		ВыполнитьОбработкуОповещения(Оповещение, Неопределено);
	КонецЕсли;
КонецПроцедуры
