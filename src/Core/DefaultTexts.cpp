/*
 * Holds the language-dependent default texts and fills them for German, English, Dutch or Spanish.
 * Each SetLanguageDefaults procedure builds its own template, labels, placeholders, category list
 * and tips, then hands them to Apply. Apply overwrites every shared global and the tips list in
 * one step. The template in use is replaced only while it still matches one of the four built-in
 * templates, so a customised template survives a language change. The German set is applied during
 * this unit's dynamic initialisation.
 */
#include "Core/DefaultTexts.h"

#include "Platform/Rtl/Strings.h"

#include <iterator>

QString DefaultCopyrightTemplate;
// Written here only by Apply, and only while it still equals a built-in template; any other value
// is kept across language changes.
QString CopyrightDisplayTemplate;
QStringList CopyrightLabels;
QStringList CopyrightPlaceholders;
QStringList DefaultSongCategories;

// A function-local static, so the list is constructed on its first use. That holds even when the
// start-up call below reaches it during static initialisation.
TStringList& TipsOfTheDay()
{
    static TStringList tips;
    return tips;
}

using namespace Qt::StringLiterals;

namespace {

// Defined above Initialised on purpose. Dynamic initialisation runs in order of definition within
// one unit, so this exists before the start-up call joins the German template with it.
const QString CrLf = QStringLiteral("\r\n");

// Each entry becomes one line, joined with CR LF and no trailing break. IsDefaultCopyrightTemplate
// compares the whole text, so inner line breaks must be CR LF to be recognised as this template.
QString TemplateGerman()
{
    return QStringList{u"[Originaltitel: {OTITEL}]"_s, u"[Text: {TEXT}]"_s, u"[Musik: {MUSIK}]"_s,
                       u"[Text & Musik: {TEXT&MUSIK}]"_s, u"[Übersetzung: {TRANSLATION}]"_s, u"[{(c)}]"_s,
                       u"[{(c)-nat}]"_s, u"[Rechte: {RECHTE}]"_s, u"[CCLI-Lizenz-Nr. {CCLI}]"_s,
                       u"[Foto: {PHOTO}]"_s}
        .join(CrLf);
}

QString TemplateEnglish()
{
    // Five lines; the first holds the title and three alternative credit segments side by side on
    // a single line.
    return QStringList{u"[“{TITLE}”][ words and music by {TEXT&MUSIC}][ words by {TEXT}][ music by {MUSIC}]"_s,
                       u"[{(c)}]"_s, u"[{(c)-nat}]"_s, u"[Used By Permission. CCLI License #{CCLI}]"_s,
                       u"[Photo: {PHOTO}]"_s}
        .join(CrLf);
}

QString TemplateDutch()
{
    // Two lines only; the second line carries all three credit segments.
    return QStringList{u"[Orginele titel: {OTITLE}]"_s,
                       u"[ Tekst: {TEXT}] [ Muziek: {MUSIC}] [ Tekst en Muziek: {TEXT&MUSIC}]"_s}
        .join(CrLf);
}

QString TemplateSpanish()
{
    return QStringList{u"[Título original: {OTITLE}]"_s,
                       u"[Texto: {TEXT} ] [Música: {MUSIC}] [ Texto & Música: {TEXT&MUSIC}]"_s}
        .join(CrLf);
}

// UTF-16 literals keep the accented names as written. ToList turns each array into a QStringList
// of the same length and order, and that list becomes DefaultSongCategories.
const char16_t* const CategoriesDE[] = {
    u"Ermahnung", u"Abendmahl", u"Advent", u"Anbetung", u"Beerdigung", u"Bekehrung", u"Bekenntnis",
    u"Bestimmung", u"Bewunderung", u"Blut Jesu", u"Buße", u"Charakter", u"Christi Himmelfahrt",
    u"Christliches Leben", u"Dankbarkeit", u"Demut", u"Einheit", u"Erbschaft", u"Erlöser",
    u"Erlösung", u"Ermutigung", u"Erneuerung", u"Eroberung", u"Erweckung", u"Evangelisation",
    u"Ewiges Leben", u"Familie", u"Fastenzeit", u"Feier", u"Freiheit", u"Freude", u"Freundschaft",
    u"Friede", u"Führung", u"Gebet", u"Gegenwart Gottes", u"Gehorsam", u"Gerechtigkeit", u"Gericht",
    u"Glaube", u"Gnade", u"Gottesdienst", u"Gottes Wort", u"Heilige Drei Könige", u"Heiliger Geist",
    u"Heilung", u"Herausforderung", u"Himmel", u"Hochzeit", u"Hoffnung", u"Intro", u"Jesus",
    u"Jugend", u"Jüngerschaft", u"Kinder", u"Kirche", u"Kleinkinder", u"Knechtschaft", u"Komfort",
    u"Hingabe", u"Kraft", u"Kreuz", u"Kreuzigung", u"Krieg", u"Leidenschaft", u"Liebe", u"Lob",
    u"Mission", u"Mut", u"Natur", u"Ostern", u"Palmsonntag", u"Pfingsten", u"Reinigung", u"Retter",
    u"Royal Rangers", u"Salbung", u"Schönheit", u"Schöpfer", u"Schutz", u"Segen", u"Segnung",
    u"Sieg", u"Stärke", u"Sühne", u"Taufe", u"Vater", u"Vergebung", u"Versprechen", u"Vertrauen",
    u"Vorsehung", u"Vorsorge", u"Wahrheit", u"Weihe", u"Weihnachten", u"Wiederkunft Jesu",
    u"Wunder", u"Zeugnis", u"Zion", u"Zufluchtsort", u"Zufriedenheit", u"Zuversicht", u"König",
    u"Abend", u"Bitten", u"Erntedank", u"Gemeinschaft", u"Hören", u"Jahreswechsel", u"Klage",
    u"Morgen", u"Nachfolge", u"Passion", u"Still werden", u"Trauer", u"Verantwortung", u"Zusage",
};
const char16_t* const CategoriesEN[] = {
    u"Lord's Supper", u"Advent", u"Worship", u"Funeral", u"Conversion", u"Confession", u"Purpose",
    u"Admiration", u"Blood of Christ", u"Repentance", u"Character", u"Ascension of Christ",
    u"Christian Living", u"Gratitude / Thanksgiving", u"Humility", u"Unity", u"Heritage",
    u"Redeemer", u"Admonition", u"Encouragement", u"Renewal", u"Conquest", u"Revival",
    u"Evangelism", u"Eternal Life", u"Family", u"Fasting", u"Celebration", u"Freedom", u"Joy",
    u"Friendship", u"Peace", u"Guidance", u"Prayer", u"Presence of God", u"Obedience", u"Justice",
    u"Judgement", u"Faith", u"Grace", u"Word of God", u"Worship Service", u"Holy Spirit",
    u"Healing", u"Challenge", u"Heaven", u"Commitment / Devotion", u"Wedding", u"Hope",
    u"Introduction", u"Jesus Christ", u"Youth", u"Discipleship", u"Children", u"Bondage",
    u"Comfort", u"Power", u"Cross", u"Crucifixion", u"War", u"Passion", u"Love", u"Praise",
    u"Missions", u"Courage", u"Nature", u"Easter", u"Palm Sunday", u"Pentecost",
    u"Cleansing / Purification", u"Savior", u"Anointing", u"Beauty", u"Creator", u"Protection",
    u"Blessing", u"Victory", u"Strength", u"Atonement", u"Baptism", u"Father", u"Forgiveness",
    u"Promise", u"Trust", u"Providence", u"Provision", u"Truth", u"Consecration", u"Christmas",
    u"Second Coming of Christ", u"Miracle / Wonder", u"Testimony", u"Zion", u"Place of Refuge",
    u"Contentment", u"Confidence",
};
const char16_t* const CategoriesNL[] = {
    u"Aanbidding", u"Aanwezigheid", u"Dankbaarheid", u"Eren", u"Gebed", u"Geloof", u"Genade",
    u"Genezing", u"Glorie", u"Grootheid", u"Heerlijkheid van Jezus", u"Heerschappij",
    u"Heilige Geest", u"Heiligheid", u"Hemel", u"Hoop", u"Jezus", u"Kerk", u"Koning",
    u"Koninkrijk van God", u"Kracht", u"Kruisiging", u"Lam van God", u"Leiding", u"Levend Water",
    u"Liefde", u"Majesteit", u"Naties", u"Oproep", u"Opwekking", u"Overgeven", u"Pasen", u"Prijzen",
    u"Proclamatie", u"Redding", u"Reiniging", u"Schepper", u"Terugkomst", u"Toevluchtsoord",
    u"Toewijding", u"Troost", u"Vader", u"Verhogen", u"Verklaring", u"Verlangen", u"Verlosser",
    u"Vernieuwing", u"Vertrouwen", u"Verzoening", u"Voorziening", u"Vrede", u"Vreugde",
    u"Vriendschap", u"Waarheid", u"Wanhoop", u"Wijden", u"Zich verheugen", u"Zingen",
};
const char16_t* const CategoriesES[] = {
    u"Exhortación", u"Santa Cena", u"Adviento", u"Adoración", u"Sepultura", u"Conversión",
    u"Confesión", u"Destino", u"Admiración", u"Sangre de Jesucristo", u"Penitencia", u"Carácter",
    u"Ascención", u"Vida cristiana", u"Gratitud", u"Humildad", u"Unidad", u"Herencia", u"Salvador",
    u"Salvación", u"Animación", u"Renovación", u"Conquista", u"Resucitación", u"Evangelización",
    u"Vida eterna", u"Familia", u"Cuaresma", u"Celebración", u"Libertad", u"Alegría / Gozo",
    u"Amistad", u"Paz", u"Dirección", u"Oración", u"Presencia de Dios", u"Obediencia", u"Justicia",
    u"Juicio", u"Fe", u"Gracia", u"Culto", u"Palabra de Dios", u"Reyes", u"Espíritu Santo",
    u"Curación", u"Desafío", u"Cielo", u"Boda", u"Esperanza", u"Intro", u"Jesús", u"Juventud",
    u"Discipulado", u"Niños", u"Iglesia", u"Servidumbre", u"Confort", u"Devoción", u"Fuerza",
    u"Cruz", u"Crucifixión", u"Guerra", u"Pasión", u"Agape", u"Alabanza", u"Misión", u"Ánimo",
    u"Naturaleza", u"Pascua", u"Domingo de Ramos", u"Pentecostés", u"Limpieza", u"Salvador",
    u"Unción", u"Hermosura", u"Creador", u"Protección", u"Bendición", u"Bendición", u"Victoria",
    u"Fuerza", u"Expiación", u"Bautizo", u"Padre", u"Perdón", u"Promesa", u"Confianza",
    u"Providencia", u"Previsión", u"Verdad", u"Consagración", u"Navidad", u"Vuelta de Jesús",
    u"Maravilla", u"Testimonio", u"Zion", u"Refugio", u"Contento", u"Confianza", u"Rey",
};

// The array size is a template parameter, so the list reserves exactly N entries. Each
// null-terminated literal is then converted in array order.
template <size_t N>
QStringList ToList(const char16_t* const (&items)[N])
{
    QStringList list;
    list.reserve(qsizetype(N));
    for (const char16_t* item : items)
        list << QString::fromUtf16(item);
    return list;
}

// Trailing blanks and control characters go (the template may end with a line break).
QString TrimRight(const QString& text)
{
    // Walks back while the code unit is 32 or below, so spaces, tabs, CR and LF are dropped and
    // every other character stays. For "abc\r\n " end stops at 3 and the result is "abc".
    qsizetype end = text.size();
    while (end > 0 && text[end - 1].unicode() <= 32)
        --end;
    return text.left(end);
}

void Apply(const QString& defaultTemplate, const QStringList& labels, const QStringList& placeholders,
           const QStringList& categories, const QStringList& tips)
{
    DefaultCopyrightTemplate = defaultTemplate;
    // A display template still equal to any built-in one is taken over by the new default, for
    // example the English text after switching to Dutch. A user-edited template fails the test and
    // is left alone.
    if (IsDefaultCopyrightTemplate())
        CopyrightDisplayTemplate = defaultTemplate;
    CopyrightLabels = labels;
    CopyrightPlaceholders = placeholders;
    DefaultSongCategories = categories;
    // Cleared first so the list holds only the new language's tips and none from the language set
    // before.
    TipsOfTheDay().Clear();
    TipsOfTheDay().AddStrings(tips);
}

// The start-up language is German.
const bool Initialised = [] {
    SetLanguageDefaultsGerman();
    return true;
}();

} // namespace

bool IsDefaultCopyrightTemplate()
{
    // All four templates are built fresh on each call. The display text is trimmed on the right
    // and compared without regard to case. A stored template with an extra trailing line break or
    // different letter case therefore still counts as built-in.
    const QString current = TrimRight(CopyrightDisplayTemplate);
    for (const QString& t : {TemplateGerman(), TemplateEnglish(), TemplateDutch(), TemplateSpanish()})
        if (current.compare(t, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void SetLanguageDefaultsGerman()
{
    // German uses German placeholder words such as {MUSIK}, matching its template, and carries
    // seven tips.
    Apply(TemplateGerman(),
          {u"Originaltitel: "_s, u"Text: "_s, u"Text & Musik: "_s, u"Musik: "_s, u"Übersetzung: "_s, u"Rechte: "_s},
          {u"{TITLE}"_s, u"{OTITEL}"_s, u"{TEXT}"_s, u"{MUSIK}"_s, u"{TEXT&MUSIK}"_s, u"{ÜBERSETZUNG}"_s,
           u"{RECHTE}"_s, u"{INFO}"_s, u"{CCLI}"_s, u"{BIBLE}"_s, u"{SONGBOOK}"_s, u"{PHOTO}"_s},
          ToList(CategoriesDE),
          {u"F9 schaltet die Präsentation schwarz, F10 zeigt nur den Hintergrund, F11 das Logo."_s,
           u"Mit den Pfeiltasten wechseln Sie zwischen den Seiten und Liedern des Ablaufplans."_s,
           u"Ziehen Sie Einträge im Ablaufplan, um sie zu verschieben; mit gedrückter Strg-Taste werden sie kopiert."_s,
           u"Lieder und Hintergründe dürfen in Unterordnern liegen."_s,
           u"Mit ##1 und ##2 markieren Sie die Sprachen einer Liedzeile."_s,
           u"\"---\" trennt Seiten eines Liedes, \"--\" erzwingt einen Seitenumbruch."_s,
           u"Das Testbild hilft beim Einstellen der Präsentationsgröße."_s});
}

void SetLanguageDefaultsEnglish()
{
    // English shares the tip order of the German set, seven entries.
    Apply(TemplateEnglish(),
          {u"Originaltitle: "_s, u"Text: "_s, u"Text & Music: "_s, u"Music: "_s, u"Translation: "_s, u"Rights: "_s},
          {u"{TITLE}"_s, u"{OTITLE}"_s, u"{TEXT}"_s, u"{MUSIC}"_s, u"{TEXT&MUSIC}"_s, u"{TRANSLATION}"_s,
           u"{RIGHTS}"_s, u"{INFO}"_s, u"{CCLI}"_s, u"{BIBLE}"_s, u"{SONGBOOK}"_s, u"{PHOTO}"_s},
          ToList(CategoriesEN),
          {u"F9 blacks out the presentation, F10 shows the background only, F11 the logo."_s,
           u"Use the arrow keys to move between the pages and songs of the schedule."_s,
           u"Drag schedule items to move them; hold Ctrl to copy them."_s,
           u"Songs and backgrounds may be kept in sub-folders."_s,
           u"Mark the languages of a song line with ##1 and ##2."_s,
           u"\"---\" separates the pages of a song, \"--\" forces a page break."_s,
           u"The test picture helps to set the presentation size."_s});
}

void SetLanguageDefaultsDutch()
{
    // Dutch reuses the English placeholder spellings with its own labels and categories, and
    // carries three tips.
    Apply(TemplateDutch(),
          {u"Orginele titel: "_s, u"Tekst: "_s, u"Tekst en Muziek: "_s, u"Muziek: "_s, u"Vertaling: "_s,
           u"Rechten: "_s},
          {u"{TITLE}"_s, u"{OTITLE}"_s, u"{TEXT}"_s, u"{MUSIC}"_s, u"{TEXT&MUSIC}"_s, u"{TRANSLATION}"_s,
           u"{RIGHTS}"_s, u"{INFO}"_s, u"{CCLI}"_s, u"{BIBLE}"_s, u"{SONGBOOK}"_s, u"{PHOTO}"_s},
          ToList(CategoriesNL),
          {u"F9 maakt de presentatie zwart, F10 toont alleen de achtergrond, F11 het logo."_s,
           u"Met de pijltjestoetsen gaat u naar de volgende pagina of het volgende lied."_s,
           u"Liederen en achtergronden mogen in submappen staan."_s});
}

void SetLanguageDefaultsSpanish()
{
    // Spanish has its own placeholder spellings, some accented, and three tips.
    Apply(TemplateSpanish(),
          {u"Título original: "_s, u"Texto: "_s, u"Texto & Música: "_s, u"Música: "_s, u"Traducción: "_s,
           u"Derechos: "_s},
          {u"{TÍTULO}"_s, u"{OTÍTULO}"_s, u"{TEXTO}"_s, u"{MÚSICA}"_s, u"{TEXTO&MÚSICA}"_s, u"{TRADUCCIÓN}"_s,
           u"{DERECHOS}"_s, u"{INFO}"_s, u"{CCLI}"_s, u"{BIBLIA}"_s, u"{CANCIONERO}"_s, u"{FOTO}"_s},
          ToList(CategoriesES),
          {u"F9 pone la presentación en negro, F10 muestra solo el fondo, F11 el logotipo."_s,
           u"Con las teclas de flecha pasa a la página o canción siguiente."_s,
           u"Las canciones y los fondos pueden estar en subcarpetas."_s});
}
