#include "backup/demo_data.hpp"

namespace sl::backup {

std::vector<DemoClient> demoClients(bool tr) {
    std::vector<DemoClient> c(3);

    c[0] = {"Olivia Bennett", "1988-03-21", "14:20", "London, United Kingdom", "olivia.bennett@example.com",
            "+44 20 7946 0958", "Instagram", "active", tr ? "VIP, Kariyer" : "VIP, Career", {}};
    c[0].sessions.push_back(
        {"2026-04-28", tr ? "Satürn Karesi ve Dayanıklılık İnşası" : "Saturn Square & Building Resilience",
         tr ? "Transit Satürn haritasında kişisel bir gezegene kare yapıyor; iş yerinde tıkanmış hissettiğini ve "
              "bütün sorumluluğu tek başına taşımaktan yorulduğunu anlattı. Kareyi, hangi yapıların korunmaya "
              "değer olduğunu gösteren bir dayanıklılık sınavı olarak yeniden ele aldık. Her hafta enerjisini "
              "neyin tükettiğini ve neyin yenilediğini not edecek."
            : "Transiting Saturn is squaring a personal planet in her chart, and she described feeling blocked at "
              "work and tired of carrying every responsibility alone. We reframed the square as a stress test that "
              "shows which structures are worth keeping. She will keep a weekly log of what drains her energy and "
              "what restores it.",
         tr ? "Enerji günlüğünü gözden geçirip Satürn'ün bir sonraki tam açısından önce somut adımlar planlamak."
            : "Review the energy log and plan concrete steps before Saturn's next exact pass.",
         160, "$"});
    c[0].sessions.push_back(
        {"2026-02-10", tr ? "Doğum Haritası Temelleri" : "Natal Chart Foundations",
         tr ? "İlk seans: Koç Güneşini, Ay'ını ve yükselenini; harekete geçme isteğinin, güvenlik ihtiyacının ve "
              "görünür olma arzusunun haritasında nasıl çekiştiğini konuştuk. Cesur dış yüzünün ardında güvenli "
              "bir liman arayan Ay'ı kendisinde tanıdı."
            : "First session: we walked through her Aries Sun, her Moon and her rising sign, and how drive, the need "
              "for safety and the wish to be seen pull against each other in her chart. She recognised the Moon's "
              "need for a safe harbour behind her bold public side.",
         tr ? "Bu bahar gelen Satürn transitlerine ve ondan ne istediklerine bakmak."
            : "Look at the Saturn transits coming up this spring and what they ask of her.",
         140, "$"});

    c[1] = {"Daniel Reyes", "1979-11-08", "07:45", "San Francisco, United States", "daniel.reyes@example.com",
            "+1 415 555 0134", tr ? "Bir danışan tavsiyesi" : "Referred by a client", "active",
            tr ? "Kariyer, VIP" : "Career, VIP", {}};
    c[1].sessions.push_back(
        {"2026-01-12", tr ? "Kariyer Yol Ayrımı ve Tepe Noktası" : "Career Crossroads & Midheaven",
         tr ? "Yeni bir ekibi yönetme teklifini, istikrarlı mevcut işinde kalmakla tartıyor. Tepe Noktasını ve "
              "onuncu evindeki gezegenleri inceledik; ikisi de görünür bir liderliği destekliyor. Karar vermeden "
              "önce yeni işverene soracağı üç soruyla ayrıldı."
            : "He is weighing an offer to lead a new team against staying in a stable role. We studied his "
              "Midheaven and the planets in his tenth house, which favour visible leadership. He left with three "
              "questions to ask the new employer before deciding.",
         tr ? "Kararını ve ilerletilmiş Tepe Noktasına göre geçişin zamanlamasını konuşmak."
            : "Discuss his decision and the timing of the move by the progressed Midheaven.",
         180, "$"});

    c[2] = {"Giulia Romano", "1992-06-15", "22:10", "Rome, Italy", "giulia.romano@example.com", "+39 06 5555 0123",
            tr ? "Atölye katılımcısı" : "Workshop attendee", "passive",
            tr ? "İlişki, Atölye" : "Relationship, Workshop", {}};
    c[2].sessions.push_back(
        {"2025-12-05", tr ? "İlişki Astrolojisi ve Kompozit Harita" : "Relationship Astrology & Composite",
         tr ? "Partnerinin doğum bilgilerini getirdi ve kompozit haritayı birlikte çizdik. Kompozit Venüs-Satürn "
              "kavuşumu, ilişkide hissettiği hem sadakati hem de ağırlığı açıklıyor. İlişkiye hafiflik ve oyun "
              "için nasıl yer açabileceğini konuştuk."
            : "She brought her partner's birth data and we drew the composite chart together. The composite "
              "Venus-Saturn conjunction explains both the loyalty and the heaviness she feels in the relationship. "
              "We talked about making room for lightness and play.",
         tr ? "Sinastri açılarını bulduğumuz kompozit temalarla karşılaştırmak."
            : "Compare the synastry aspects with the composite themes we found.",
         130, "€"});
    return c;
}

}  // namespace sl::backup
