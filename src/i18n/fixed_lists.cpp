#include "i18n/fixed_lists.hpp"

#include "i18n/languages.hpp"

namespace sl::i18n {

namespace {

std::size_t indexOf(std::string_view code) {
    return static_cast<std::size_t>(parseLanguageCode(code).value_or(LanguageCode::en));
}

constexpr std::array<std::array<std::string_view, 7>, 13> kWeekdays{{
    {{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"}},  // en
    {{"Paz", "Pzt", "Sal", "Çar", "Per", "Cum", "Cmt"}},  // tr
    {{"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"}},  // de
    {{"Dom", "Lun", "Mar", "Mié", "Jue", "Vie", "Sáb"}},  // es
    {{"Dim", "Lun", "Mar", "Mer", "Jeu", "Ven", "Sam"}},  // fr
    {{"Dom", "Seg", "Ter", "Qua", "Qui", "Sex", "Sáb"}},  // pt
    {{"Вс", "Пн", "Вт", "Ср", "Чт", "Пт", "Сб"}},  // ru
    {{"อา", "จ", "อ", "พ", "พฤ", "ศ", "ส"}},  // th
    {{"日", "一", "二", "三", "四", "五", "六"}},  // zh
    {{"रवि", "सोम", "मंगल", "बुध", "गुरु", "शुक्र", "शनि"}},  // hi
    {{"日", "月", "火", "水", "木", "金", "土"}},  // ja
    {{"Dom", "Lun", "Mar", "Mer", "Gio", "Ven", "Sab"}},  // it
    {{"Min", "Sen", "Sel", "Rab", "Kam", "Jum", "Sab"}},  // id
}};
constexpr std::array<std::array<std::string_view, 12>, 13> kMonths{{
    {{"January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December"}},  // en
    {{"Ocak", "Şubat", "Mart", "Nisan", "Mayıs", "Haziran", "Temmuz", "Ağustos", "Eylül", "Ekim", "Kasım", "Aralık"}},  // tr
    {{"Januar", "Februar", "März", "April", "Mai", "Juni", "Juli", "August", "September", "Oktober", "November", "Dezember"}},  // de
    {{"Enero", "Febrero", "Marzo", "Abril", "Mayo", "Junio", "Julio", "Agosto", "Septiembre", "Octubre", "Noviembre", "Diciembre"}},  // es
    {{"Janvier", "Février", "Mars", "Avril", "Mai", "Juin", "Juillet", "Août", "Septembre", "Octobre", "Novembre", "Décembre"}},  // fr
    {{"Janeiro", "Fevereiro", "Março", "Abril", "Maio", "Junho", "Julho", "Agosto", "Setembro", "Outubro", "Novembro", "Dezembro"}},  // pt
    {{"Январь", "Февраль", "Март", "Апрель", "Май", "Июнь", "Июль", "Август", "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"}},  // ru
    {{"มกราคม", "กุมภาพันธ์", "มีนาคม", "เมษายน", "พฤษภาคม", "มิถุนายน", "กรกฎาคม", "สิงหาคม", "กันยายน", "ตุลาคม", "พฤศจิกายน", "ธันวาคม"}},  // th
    {{"一月", "二月", "三月", "四月", "五月", "六月", "七月", "八月", "九月", "十月", "十一月", "十二月"}},  // zh
    {{"जनवरी", "फ़रवरी", "मार्च", "अप्रैल", "मई", "जून", "जुलाई", "अगस्त", "सितंबर", "अक्टूबर", "नवंबर", "दिसंबर"}},  // hi
    {{"1月", "2月", "3月", "4月", "5月", "6月", "7月", "8月", "9月", "10月", "11月", "12月"}},  // ja
    {{"Gennaio", "Febbraio", "Marzo", "Aprile", "Maggio", "Giugno", "Luglio", "Agosto", "Settembre", "Ottobre", "Novembre", "Dicembre"}},  // it
    {{"Januari", "Februari", "Maret", "April", "Mei", "Juni", "Juli", "Agustus", "September", "Oktober", "November", "Desember"}},  // id
}};
constexpr std::array<std::array<std::string_view, 12>, 13> kSigns{{
    {{"Aries", "Taurus", "Gemini", "Cancer", "Leo", "Virgo", "Libra", "Scorpio", "Sagittarius", "Capricorn", "Aquarius", "Pisces"}},  // en
    {{"Koç", "Boğa", "İkizler", "Yengeç", "Aslan", "Başak", "Terazi", "Akrep", "Yay", "Oğlak", "Kova", "Balık"}},  // tr
    {{"Widder", "Stier", "Zwillinge", "Krebs", "Löwe", "Jungfrau", "Waage", "Skorpion", "Schütze", "Steinbock", "Wassermann", "Fische"}},  // de
    {{"Aries", "Tauro", "Géminis", "Cáncer", "Leo", "Virgo", "Libra", "Escorpio", "Sagitario", "Capricornio", "Acuario", "Piscis"}},  // es
    {{"Bélier", "Taureau", "Gémeaux", "Cancer", "Lion", "Vierge", "Balance", "Scorpion", "Sagittaire", "Capricorne", "Verseau", "Poissons"}},  // fr
    {{"Áries", "Touro", "Gêmeos", "Câncer", "Leão", "Virgem", "Libra", "Escorpião", "Sagitário", "Capricórnio", "Aquário", "Peixes"}},  // pt
    {{"Овен", "Телец", "Близнецы", "Рак", "Лев", "Дева", "Весы", "Скорпион", "Стрелец", "Козерог", "Водолей", "Рыбы"}},  // ru
    {{"เมษ", "พฤษภ", "เมถุน", "กรกฎ", "สิงห์", "กันย์", "ตุล", "พิจิก", "ธนู", "มังกร", "กุมภ์", "มีน"}},  // th
    {{"白羊座", "金牛座", "双子座", "巨蟹座", "狮子座", "处女座", "天秤座", "天蝎座", "射手座", "摩羯座", "水瓶座", "双鱼座"}},  // zh
    {{"मेष", "वृषभ", "मिथुन", "कर्क", "सिंह", "कन्या", "तुला", "वृश्चिक", "धनु", "मकर", "कुंभ", "मीन"}},  // hi
    {{"牡羊座", "牡牛座", "双子座", "蟹座", "獅子座", "乙女座", "天秤座", "蠍座", "射手座", "山羊座", "水瓶座", "魚座"}},  // ja
    {{"Ariete", "Toro", "Gemelli", "Cancro", "Leone", "Vergine", "Bilancia", "Scorpione", "Sagittario", "Capricorno", "Acquario", "Pesci"}},  // it
    {{"Aries", "Taurus", "Gemini", "Cancer", "Leo", "Virgo", "Libra", "Scorpio", "Sagitarius", "Capricornus", "Aquarius", "Pisces"}},  // id
}};

// Columns: days left, then en, tr, de, es, fr, pt.
struct Countdown {
    int days;
    std::array<std::string_view, 6> labels;
};
constexpr std::array<Countdown, 3> kCountdowns{{
    {30, {"⚠️ 1 Month Left (Plan Session)", "⚠️ 1 Ay Kaldı (Seans Teklifi)", "⚠️ 1 Monat übrig (Sitzung planen)",
          "⚠️ 1 Mes restante (Planear sesión)", "⚠️ 1 Mois restant (Planifier session)",
          "⚠️ 1 Mês restante (Planejar sessão)"}},
    {7, {"🚨 1 Week Left (Outreach Time)", "🚨 1 Hafta Kaldı (Erişim Zamanı)", "🚨 1 Woche übrig (Kontaktaufnahme)",
         "🚨 1 Semana restante (Contacto)", "🚨 1 Semaine restante (Contact)", "🚨 1 Semana restante (Contato)"}},
    {3, {"🔥 3 Days Left (Critical Prep)", "🔥 Son 3 Gün (Kritik Hazırlık)", "🔥 3 Tage übrig (Kritische Vorb.)",
         "🔥 3 Días restantes (Prep. crítica)", "🔥 3 Jours restants (Prép. critique)",
         "🔥 3 Dias restantes (Prep. crítica)"}},
}};

}  // namespace

const std::array<std::string_view, 7>& weekdayNames(std::string_view code) { return kWeekdays[indexOf(code)]; }
const std::array<std::string_view, 12>& monthNames(std::string_view code) { return kMonths[indexOf(code)]; }
const std::array<std::string_view, 12>& signNames(std::string_view code) { return kSigns[indexOf(code)]; }

std::string_view countdownLabel(std::string_view code, int daysLeft) {
    // The first six languages of the menu are exactly the six with their own labels.
    std::size_t column = indexOf(code);
    if (column >= 6) column = 0;
    for (const auto& c : kCountdowns)
        if (c.days == daysLeft) return c.labels[column];
    return {};
}

}  // namespace sl::i18n
