/*
 * Works out what the banner for a finished step says and how it looks at a given moment;
 * MarkingCompletionCard does the timing and painting. Nothing is kept between calls apart from the
 * colour table, so an age can be asked for twice or out of order and gives the same answer. The
 * start time goes through seed() into subtitle(), which picks one line from the list for the kind.
 * The seconds since the start go into opacity() for the card and into confettiPiece() for each
 * piece.
 */
#include "Zervikon/Chrome/MarkingCompletionEffect.h"

#include "Zervikon/Model/CollegeColors.h"

#include <QHashFunctions>
#include <algorithm>
#include <array>

namespace zv::MarkingCompletionEffect {

namespace {

// The lines, index 0 first; a line's place in its list decides which seed picks it.
const std::array<const char*, 50> gradingLines = {
    "Lekker bezig! Tijd voor een traktatie. Je hebt het verdiend.",
    "De laatste streep staat. Tijd om zelf een punt te zetten.",
    "Alle punten op hun plek. Nu jij op de bank.",
    "De toets is rond. De confetti is vierkant.",
    "De pen mag met pensioen. Tot de volgende toets.",
    "Zet maar een vinkje achter vandaag.",
    "Koffie? Koekje? Allebei telt ook.",
    "Stapel weg, bureau vrij. Wat een uitzicht.",
    "Nog één vraag: wat eten we vanavond?",
    "10/10 voor doorzettingsvermogen. Die norm staat vast.",
    "Nul toetsen over. Dat is een mooie uitkomst.",
    "De onbekende x is gevonden. De vrije avond ook.",
    "Geen toetsen meer op tafel. Q.E.D.",
    "De grafiek van je werkdruk daalt eindelijk.",
    "De toetsen zijn weg. De paperclip zoekt werk.",
    "De enige rest is een kruimel op je bureau.",
    "Je bureau heeft zijn oppervlakte terug.",
    "Alle vakjes gevuld. Laat je agenda even leeg.",
    "De zerviktijd is eindig. Zojuist bewezen.",
    "De route naar buiten past op één lijnstuk.",
    "Nog wat hoofdrekenen? Koekjes tellen is genoeg.",
    "De som is af. Het krijtstof mag neerdalen.",
    "Voor even niks krijg je geen minpunten.",
    "Je hebt klaar gezegd. Je pols stemt voor.",
    "Rust staat nu rechts van het gelijkteken.",
    "Geef de vakjes in je rooster even vrij.",
    "De rode pen heeft zijn laatste woord gehad.",
    "Vanaf hier tellen decimalen even niet mee.",
    "De bel mag gaan wanneer hij wil. Jij bent klaar.",
    "Deze nul voelt als een tien.",
    "Rond gerust af op één hele pauze.",
    "Pauze gaat vandaag vóór vermenigvuldigen.",
    "Er is weer plek voor een kopje op je bureau.",
    "De rest van vandaag bevat nul rode strepen.",
    "Het volgende kwartier heeft geen leerdoel.",
    "De klas heeft punten. Jij hebt even de stilte.",
    "Bewaar dit gevoel op twee decimalen.",
    "Er is geen huiswerk bij deze pauze.",
    "Ook je leesbril heeft er een lesuur op zitten.",
    "Je bureaustoel krijgt nu ook pauze.",
    "Van de hele stapel is geen breukdeel meer over.",
    "Kijk uit het raam. Daar staat geen opgave.",
    "Je mag nu iets lezen zonder rode pen.",
    "Als de stapel kon applaudisseren, deed hij het nu.",
    "Vanavond mag de rekenmachine op vliegtuigstand.",
    "De volgende bladzijde mag uit een roman komen.",
    "Tijd om je concentratie te delen door twee.",
    "Alle antwoorden bekeken. Nu iets zonder antwoordmodel.",
    "Het gemiddelde kan best even zonder toezicht.",
    "Er is eindelijk ruimte buiten de kantlijn.",
};

// All lists share one length, so that lines() can return any of them as the same type. A list with
// too few lines still compiles: the places left over are null pointers, which show as an empty
// subtitle. A forgotten comma does the same, because two neighbouring literals join into one long
// line and the last place stays null. One line too many does not compile.
const std::array<const char*, 50> linkingLines = {
    "Volgende halte? Zervikon.",
    "De stapel heeft nu een plattegrond.",
    "Elke pagina is op haar plek.",
    "De scans zijn klaar voor hun tweede ronde.",
    "De namen hebben hun papier gevonden.",
    "De opgaven staan klaar voor de eerste streep.",
    "Je hebt de stapel wegwijs gemaakt.",
    "Klaar voor de volgende bladzijde.",
    "De punten mogen zo naar binnen.",
    "De kantlijn houdt een plekje vrij.",
    "Mooi werk. Neem even een slok.",
    "De juiste bladen bij de juiste namen. Dat scheelt.",
    "Alle bladen hebben hun bestemming bereikt.",
    "De voorbereidingen zijn rond. De pen ligt klaar.",
    "De puzzel zit in elkaar. Nu de antwoorden.",
    "De vragen kunnen op volgorde naar binnen.",
    "Een goed begin. En een nette stapel.",
    "Het voorbereidende werk verdient ook een vinkje.",
    "De scanner mag even uitblazen.",
    "De bladen hoeven nergens meer heen.",
    "Nog een slok koffie en je kunt beginnen.",
    "De opgaven zijn al binnen. De punten volgen.",
    "Het papierwerk heeft zichzelf bijna uitgelegd.",
    "Voorwerk af. Dat werkt een stuk rustiger.",
    "De laatste losse pagina heeft ook een plek.",
    "Van losse bladen naar een klasoverzicht.",
    "Je hebt de kantlijn alvast vrijgemaakt.",
    "Het voorwerk is binnen. Het zervikon wacht.",
    "De opgaven staan op hun startplaats.",
    "Zet gerust een vinkje achter de voorbereiding.",
    "De bijlagen zijn binnen. Het overzicht ook.",
    "De eerste correctie kan zo beginnen.",
    "Alle pagina’s hebben een adres.",
    "Een nette indeling is het halve werk.",
    "De opgaven wachten rustig op hun beurt.",
    "De bladen zijn geland. De pen kan opstijgen.",
    "Het zervikon mag op jouw tempo.",
    "De bladnummers staan op appèl.",
    "Je hebt de losse eindjes aan elkaar geknoopt.",
    "De toets is klaar voor een tweede blik.",
    "De stapel is geordend. Haal even adem.",
    "Tijd voor een nieuwe bladzijde.",
    "Klaar om per opgave of per leerling te beginnen.",
    "Elke opgave heeft een plek om te beginnen.",
    "Alle koppelingen staan. Eén ding minder.",
    "De voortgangsbalk mag even nagenieten.",
    "Je werkruimte is klaar voor de eerste correctie.",
    "De bladwijzers wijzen nu de weg.",
    "De voorbereiding loopt geen bladzijde meer achter.",
    "Kijk even hoe netjes alles staat.",
};

// These lines look ahead to the steps that follow: one names Koppelen as the next stop, others say
// that the points or the exercises come later. They fit only while assigning names comes before
// linking, so a change in the order or the name of the steps means rereading them.
const std::array<const char*, 50> assignmentLines = {
    "De stapel heeft nu een klassenlijst.",
    "Niemand heet hier nog ‘Niet gekoppeld’.",
    "De scanner kent nu iedereen bij naam.",
    "Zelfs de laatste pagina is van iemand.",
    "De namen zitten. De opgaven mogen zo naar binnen.",
    "De klas is compleet op papier.",
    "Je kunt stoppen met raden wie die krul schreef.",
    "Alle namen zijn present. De scanner heeft geteld.",
    "Geen anonieme helden meer in deze stapel.",
    "Volgende halte is Koppelen. Je mag eerst even blijven zitten.",
    "De handtekeningen zijn binnen. De roem volgt later.",
    "Alle bladen hebben hun naamkaartje gekregen.",
    "De stapel kan voortaan zelf zeggen wie er is.",
    "Het klassement is nog geheim. De namen zijn bekend.",
    "Voor deze ronde hoef je geen punten te tellen.",
    "De detective kan naar huis. Het handschrift blijft verdacht.",
    "Zelfs de pagina met dat ene ezelsoor is thuis.",
    "Het laatste naamkaartje past. Alsof het zo bedoeld was.",
    "Een knappe prestatie voor papier zonder mond.",
    "Je hebt de stapel op naam leren kennen.",
    "De scanner mag een diploma aanvragen.",
    "De grote handschriftpuzzel is gelegd.",
    "Geen spookleerlingen. Wel een keurige stapel.",
    "Het bureau hoeft geen opsporingsbericht meer uit te sturen.",
    "Elke set heeft iemand om over op te scheppen.",
    "De klas is voorgesteld. Nu zijn de opgaven aan de beurt.",
    "Het laatste vel kwam precies op tijd voor de groepsfoto.",
    "Je hebt de namen gevonden zonder iemand over te horen.",
    "Zelfs een onleesbare lus heeft z’n best gedaan.",
    "De namen hoeven vanavond geen huiswerk te maken.",
    "De papierwinkel kan de klanten bij naam begroeten.",
    "De stapel is niet kleiner. Hij voelt wel een stuk lichter.",
    "De scanner is nu bijna klaar voor het oudergesprek.",
    "Elk vel heeft een eigenaar. Je koffie hopelijk ook.",
    "Geen losse eindjes, op die kabel onder het bureau na.",
    "Bij de uitgang ligt geen extra naamkaartje.",
    "Dit was de ronde met de namen. Straks komen de getallen.",
    "Je mag nu weer op handschrift letten om de inhoud.",
    "De stapel zegt dankjewel. In onleesbaar handschrift.",
    "De klas heeft haar plaats gevonden. Zonder plattegrond.",
    "De naamvakken zijn uit de anonimiteit gestapt.",
    "Ieder vel op z’n eigen plek. Dat mag op het rapport.",
    "De scanner heeft duidelijk opgelet bij de kennismaking.",
    "Een kleine pauze past prima tussen twee stappen.",
    "Dit is het moment waarop je bureaustoel applaudisseert.",
    "De naamronde is voorbij. Niemand hoeft voor de klas te komen.",
    "De stapel is ingeschreven. De koffie is aan de beurt.",
    "Je hebt al een rondje gewonnen vóór de eerste opgave.",
    "De kaarten zijn geschud en weer keurig op naam gelegd.",
    "Alle bladen luisteren nu naar de juiste naam.",
};

// Written for feedback that is finished, after the marks: the lines speak of remarks, of a column
// Opmerkingen and of green dots. They would read oddly under the title of another kind, so a new
// line belongs in the list whose step it describes.
const std::array<const char*, 50> analysisLines = {
    "De opmerkingen zijn rond. Jij mag nu een rondje lopen.",
    "De laatste komma mag met pensioen.",
    "De klas krijgt feedback. Jij krijgt even pauze.",
    "De cijfers staan. De woorden zijn ook thuis.",
    "De laatste opmerking is door de eindredactie.",
    "Zelfs de stilste cel in Excel heeft iets te zeggen.",
    "De spreadsheet is klaar voor zijn spreekbeurt.",
    "Je hebt de klas stof tot nadenken gegeven. Neem zelf even rust.",
    "De afsluitende zin staat. Hij wil geen huiswerk mee.",
    "De feedback is binnen. De koffie mag weer naar buiten.",
    "De groene bolletjes hebben unaniem vóór gestemd.",
    "Elke opmerking staat waar ze hoort. Ook die ene korte.",
    "Er staat een punt achter de feedback. Uitroepteken mag ook.",
    "Je toetsenbord heeft vandaag meer dan cijfers gezien.",
    "De laatste leerling heeft ook iets om mee verder te gaan.",
    "Alle opmerkingen zijn nagelezen. De bank wacht geduldig.",
    "De feedback is af. Geen verbeterpunt voor deze ronde.",
    "De woorden mogen de deur uit. Jij eventueel ook.",
    "Mooi werk. Laat de stilte even voor zichzelf spreken.",
    "De resultaten hebben nu ook een verhaal.",
    "De puntentabel is opvallend spraakzaam geworden.",
    "Je hebt het laatste woord. Letterlijk.",
    "De feedback staat stevig op eigen benen.",
    "De kolom Opmerkingen wenst je een fijne avond.",
    "Niemand blijft met alleen een getal achter.",
    "Het rapport zegt meer dan de som der delen.",
    "De klas is klaar voor een tweede blik. Jij voor een koekje.",
    "Alle feedback is groen. De rest van je agenda mag wachten.",
    "Zelfs de laatste punt is op tijd ingeleverd.",
    "Je hebt de cijfers in gewone mensentaal vertaald.",
    "De opmerkingen kunnen naar huis. Jij weet de weg.",
    "De klas heeft nu meer dan een komma met een cijfer erachter.",
    "Het klasoverzicht heeft een goed slothoofdstuk gekregen.",
    "De woorden staan in de rij. Niemand hoeft nog voor te dringen.",
    "Dat was de laatste opmerking. Deze telt voor de sier.",
    "Geen losse zinnen meer. Alleen nog losse theeblaadjes.",
    "Je hebt de hele klas iets meegegeven voor de volgende toets.",
    "De cijfers staan stil. De inzichten mogen verder.",
    "De feedback is klaar voor vertrek. Alle deuren zijn dicht.",
    "Ieder resultaat heeft een toelichting. Dat mag gevierd worden.",
    "De cijfers hebben een bijschrift. De docent heeft pauze.",
    "De laatste woorden zijn gezegd. Ze passen ook nog in Excel.",
    "De opmerkingen hebben geen nabespreking meer nodig.",
    "De eindredacteur mag nu z’n bril afzetten.",
    "Feedback af. Je hoeft er geen samenvatting van te maken.",
    "De klas heeft huiswerk voor het hoofd. Jij hebt vrij.",
    "De voortgangsbalk deed een vreugdesprongetje.",
    "Dit hoofdstuk eindigt met een goed gevoel.",
    "De feedback is aangekomen. De docent mag uitstappen.",
    "Uitstekend. Zet desnoods een groen bolletje bij jezelf.",
};

// Unlike the lines of the other four lists, these end without a full stop, and several say "we",
// as if spoken to the whole class. Keep a new line in the same form. The subtitle is shown exactly
// as it stands here; no code adds or removes punctuation.
const std::array<const char*, 50> discussionLines = {
    "Alle vragen langs geweest, nu mogen de antwoorden even rusten",
    "De tussenstappen hebben hun moment gehad",
    "Er zat meer achter die ene regel dan je dacht",
    "Ook de laatste min heeft een pluspunt gekregen",
    "Deze toets heeft geen geheimen meer voor ons",
    "Alles besproken, inclusief die ene lastige vraag",
    "Je volgende poging begint met wat je nu weet",
    "Een goede vraag telt ook mee",
    "De antwoorden zijn rond, de cirkel ook",
    "De bel mag het nu van ons overnemen",
    "Plot twist: die tussenstap was toch handig",
    "Er is weer een stukje mist opgetrokken",
    "De uitwerking heeft het laatste woord gehad",
    "Een fout is nu een aanwijzing voor de volgende keer",
    "We zijn aan het eind van deze reeks gekomen",
    "Zelfs de haakjes zijn vandaag aan bod gekomen",
    "Dat was de toets, nu weer verder",
    "Je brein mag even naar een ander tabblad",
    "Alle losse eindjes hebben een plek gekregen",
    "Het antwoord was soms dichterbij dan het leek",
    "Het waarom is minstens zo interessant als het antwoord",
    "We hebben de route achter de uitkomst bekeken",
    "Deze pagina kent nu iedereen",
    "Laat die nieuwe inzichten maar even landen",
    "Ook een kleine tussenstap kan het verschil maken",
    "De toets is besproken, de pauze nog niet",
    "Hier eindigt de bespreking, niet de nieuwsgierigheid",
    "De rekenmachine heeft vandaag niet alles hoeven doen",
    "Volgende keer herken je die valkuil eerder",
    "Alle opgaven hebben hun podium gehad",
    "Soms begon de oplossing met opnieuw kijken",
    "Een slim idee hoeft niet meteen perfect te zijn",
    "We hebben meer gevonden dan alleen antwoorden",
    "Die ene vraag is nu een beetje minder mysterieus",
    "Het laatste antwoord staat op zijn plek",
    "Goed gedacht, goed gevraagd, goed besproken",
    "Deze bespreking is officieel afgevinkt",
    "Er kan weer een hoofdstuk bij in je hoofd",
    "Nu eerst even iets zonder opgavenummers",
    "Een andere aanpak kan ook naar hetzelfde antwoord leiden",
    "We hebben de tussenruimte tussen vraag en antwoord verkend",
    "De laatste regel is gelezen",
    "Alle vragen gehad, nieuwe vragen blijven welkom",
    "Het bord mag straks ook even uitrusten",
    "Vandaag zat de winst ook in het begrijpen",
    "Een minteken minder om over te struikelen",
    "We zijn door de toets heen, met uitleg erbij",
    "Neem vooral die ene handige aanpak mee",
    "De bespreking is compleet, je aantekeningen mogen nog groeien",
    "Alles besproken — tijd voor de volgende stap",
};

// Returns a reference, not a copy; the lists exist for as long as the program runs, so it stays
// valid.
const std::array<const char*, 50>& lines(Kind kind)
{
    // There is no default case, so a compiler that checks switches over enums can point out a kind
    // that was added without a list.
    switch (kind) {
    case Kind::grading: return gradingLines;
    case Kind::linking: return linkingLines;
    case Kind::assignment: return assignmentLines;
    case Kind::analysis: return analysisLines;
    case Kind::discussion: return discussionLines;
    }
    // Reached only for a value that matches no case. Without it the function would run off its
    // end, which is undefined behaviour; a grading line is the harmless answer.
    return gradingLines;
}

} // namespace

QString title(Kind kind)
{
    switch (kind) {
    case Kind::grading: return QStringLiteral("Alles nagekeken");
    case Kind::linking: return QStringLiteral("Alles gekoppeld");
    case Kind::assignment: return QStringLiteral("Alles toegewezen");
    case Kind::analysis: return QStringLiteral("Alle opmerkingen bevestigd");
    case Kind::discussion: return QStringLiteral("Alles besproken");
    }
    // An unknown kind gets an empty title here, although lines() still gives it a grading line.
    return {};
}

QString subtitle(Kind kind, qint64 seed)
{
    const auto& list = lines(kind);
    // The seed is made unsigned before the remainder is taken, because a negative one would give a
    // negative remainder and an index far outside the list. A seed of -1 becomes
    // 18446744073709551615, and the remainder by 50 is 15, the sixteenth line. The lists hold
    // UTF-8 text with accents, curly quotes and a dash, so decoding them as Latin-1 would garble
    // those characters.
    return QString::fromUtf8(list[std::size_t(quint64(seed) % quint64(list.size()))]);
}

// The same start time gives the same seed as long as the process keeps its hash seed, so a banner
// presented again keeps its line. After a restart the same time can pick another line, so the
// result is not fit for storing. It may be negative; subtitle() allows for that.
qint64 seed(qint64 started)
{
    // Qt's hash seed is drawn anew in every run of the process.
    return qint64(::qHash(started, size_t(QHashSeed::globalSeed())));
}

// Gives 0 to 1 for the card alone; the pieces have an opacity of their own.
double opacity(double seconds, bool reduceMotion)
{
    // Holds at any age, also beyond the lifetime: under reduce motion the card does not fade away
    // by itself but stands until it is dismissed.
    if (reduceMotion)
        return 1;
    const double t = std::max(0.0, seconds);
    // The smaller of two ramps, cut off at 0 and 1. The first rises to 1 in a sixth of a second,
    // the second falls during the last quarter second. At 0.1 s the card is at 0.6, and 0.1 s
    // before the end of its lifetime at 0.4. After the lifetime the second ramp is negative and
    // the clamp makes it 0.
    return std::clamp(std::min(6 * t, 4 * (lifetime - t)), 0.0, 1.0);
}

bool showsConfetti(Kind kind, bool allowed, bool reduceMotion)
{
    // Reduce motion wins over the permission. Linking and assignment never get confetti, and a new
    // kind gets none until it is named here.
    return allowed && !reduceMotion && (kind == Kind::grading || kind == Kind::analysis || kind == Kind::discussion);
}

const std::array<QColor, 5>& confettiColors()
{
    // Built on the first call and then kept, so the reference returned stays valid. The length of
    // five is tied to the colour index in confettiPiece() and to the card's array of brushes;
    // change them together.
    static const std::array<QColor, 5> colors = {CollegeColors::purple(), CollegeColors::logoDarkBlue(),
                                                 CollegeColors::logoLightBlue(), CollegeColors::magenta(),
                                                 CollegeColors::green()};
    return colors;
}

// Computes piece `i` directly from the age, without stepping from the frame before, so a skipped
// frame does not alter its path. The index stands in for random numbers: multiplying it and taking
// the remainder spreads the values, and the same piece flies the same way each time. When the
// result is false, `piece` is left untouched and must not be used.
bool confettiPiece(int i, double seconds, double w, double h, ConfettiPiece& piece)
{
    // The pieces leave in 23 small waves, 0.023 s apart: piece 22 waits 0.506 s, piece 23 starts
    // at once again. So f is the piece's own time in flight, negative while it waits.
    const double f = std::max(0.0, seconds) - (i % 23) * 0.023;
    // Each piece flies for less than 2.45 s. With the longest wait added, none is left after 2.956
    // s.
    if (!(f > 0 && f < 2.45))
        return false;
    const bool even = i % 2 == 0;
    // Even pieces come from the left, odd ones from the right. The 12 outside the edge is more
    // than the largest scale, 7.4, so a piece starts out of sight.
    const double start = even ? -12 : w + 12;
    // Steady sideways speed, between 0.14 and 0.58 of the width per second. For piece 1 the
    // remainder is 37, which gives 0.3028 to the left: at a width of 1000 it has come from 1012 to
    // 709.2 after one second.
    const double x = start + f * (even ? w : -w) * (((37 * i) % 101) / 100.0 * 0.44 + 0.14);
    // A throw from 12 below the bottom edge: upward speed of 1.05 to 1.54 heights per second, with
    // a pull downwards that grows with the square of the time. Piece 0 has the lowest speed; at a
    // height of 800 it is at 812 - 840 + 464 = 436 after one second, close to its highest point.
    // The slowest are below the edge again after about 1.8 s, while the fastest are still in view
    // when their time ends.
    const double y = f * (h * 0.58 * f) + (h + 12 - f * h * (((61 * i) % 103) / 102.0 * 0.49 + 1.05));
    piece.centre = QPointF(x, y);
    // Half the diamond's width, in nine sizes from 3 to 7.4; piece 1 gets 8 * 0.55 + 3 = 7.4.
    piece.scale = ((17 * i) % 9) * 0.55 + 3;
    // Fully opaque until about 1.89 s of flight, then fading to nothing at 2.45, so a piece still
    // in view does not vanish at a stroke. At 2.2 s it is at 0.45.
    piece.opacity = std::clamp((2.45 - f) * 1.8, 0.0, 1.0);
    // An index into confettiColors(), from 0 to 4.
    piece.color = i % 5;
    return true;
}

} // namespace zv::MarkingCompletionEffect
