/*
 * Keeps a song's header as a case-insensitive list of "#Name=Value" lines and gives each tag a
 * typed getter and setter over it. Each getter reads the first matching line through Values. Each
 * setter goes through SetValues, which flattens line breaks, rewrites the first matching line in
 * place, appends a missing line and deletes the line for an empty value. Integer setters also
 * delete the line when the value equals a chosen one. Beside the lines, the list owns five TFormat
 * records, which Clear renews and Assign copies. The free functions apply the same line rules to a
 * plain QStringList, and callers run DoLoad after reading a file and DoSave before writing one.
 */
#include "Songs/SongTags.h"

#include "Platform/Rtl/Exceptions.h"
#include "Songs/ChordList.h"
#include "Songs/SongTextRules.h"
#include "Compat/Graphics/IntegerIdents.h"
#include "Units/TextEncodings.h"

namespace {

// Tag names used in more than one place below; like every name in the list, they match without
// regard to case.
const QString TagVersion = QStringLiteral("#Version");
const QString TagLangCount = QStringLiteral("#LangCount");
const QString TagColorChords = QStringLiteral("#ColorChords");

// "\" and "/" of a path, left alone for URLs ("//").
QString PathForReading(const QString& v)
{
    // A value that contains "//" is returned unchanged; otherwise every backslash becomes a slash,
    // so "Images\bg.jpg" reads as "Images/bg.jpg".
    return v.contains(u"//") ? v : QString(v).replace(u'\\', u'/');
}
QString PathForWriting(const QString& v)
{
    // The reverse, for storing: "Images/bg.jpg" is written as "Images\bg.jpg", so a value read
    // through PathForReading and written back comes out as it was stored.
    return v.contains(u"//") ? v : QString(v).replace(u'/', u'\\');
}

// A tag is one line of the file: a line break in a value (from an import, say) would end the
// tag there and turn the rest into further header lines, or end the header at a "---". Each
// break becomes a blank.
QString OneLine(const QString& value)
{
    // Most values hold no break, so they are returned without building a new string.
    if (!value.contains(u'\r') && !value.contains(u'\n'))
        return value;
    QString line = value;
    // CR LF is replaced first so the pair becomes one blank: "a\r\nb" gives "a b". A lone CR or
    // LF, handled next, gives one blank each.
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    line.replace(u'\r', u' ');
    line.replace(u'\n', u' ');
    return line;
}

int Alignment(const QString& value)
{
    const QString v = value.toLower();
    // Compares after lower-casing, so "Center" and "CENTER" both give 2; an empty or unknown value
    // gives 0.
    return v == u"left" ? 1 : v == u"center" ? 2 : v == u"right" ? 3 : 0;
}

} // namespace

void TFormat::DeclareProperties(TPropertyList& p)
{
    // Four names, as SetFontStyleBits keeps only the low four bits of a stored set.
    static const TEnumNames styleNames(QStringLiteral("TFontStyle"),
                                       {QStringLiteral("fsBold"), QStringLiteral("fsItalic"),
                                        QStringLiteral("fsUnderline"), QStringLiteral("fsStrikeOut")});
    // Only a getter is registered, so the property system cannot change the number; only the
    // constructor and Assign set it.
    p.Integer("Nr", &TFormat::Nr);
    p.Boolean("UseColor", &TFormat::useColor).Default(0);
    p.Integer("Color", &TFormat::Color).Default(0).Named(ColorTypeName);
    p.Set("FontStyle", &TFormat::FontStyleBits, &TFormat::SetFontStyleBits, styleNames).Default(0);
}

void TFormat::Assign(const TFormat& source)
{
    // The number is copied too. TSongTags::Assign copies format i into format i, and both were
    // created with number i.
    FNr = source.FNr;
    useColor = source.useColor;
    Color = source.Color;
    FontStyle = source.FontStyle;
}

void TFormat::Assign(const TPersistent* source)
{
    // Another TFormat takes the typed copy; any other source goes to the base class.
    if (auto* format = dynamic_cast<const TFormat*>(source)) {
        Assign(*format);
        return;
    }
    inherited::Assign(source);
}

TSongTags::TSongTags()
{
    // One record for each index from 0 to 4, each numbered by its index, which matches the range
    // Format accepts.
    for (int i = 0; i < 5; ++i)
        FFormat[size_t(i)] = std::make_unique<TFormat>(i);
    // SetIntTag deletes only for 0, so a new list holds the line "#LangCount=1".
    SetLangCount(1);
}

TSongTags::~TSongTags() = default;

void TSongTags::Clear()
{
    // Unlike the constructor, Clear leaves no "#LangCount" line: the list is empty and LangCount
    // reads its default of 1.
    inherited::Clear();
    // New objects replace the old ones, so a reference obtained from Format does not outlive
    // Clear, nor Assign, which clears first.
    for (int i = 0; i < 5; ++i)
        FFormat[size_t(i)] = std::make_unique<TFormat>(i);
    FFormatCount = 0;
}

void TSongTags::Assign(const TPersistent* source)
{
    // Without this check, the clear inside the base Assign would empty this list before it is
    // copied from itself.
    if (source == this)
        return;
    inherited::Assign(source);  // clears first: the formats are renewed
    if (auto* tags = dynamic_cast<const TSongTags*>(source)) {
        // Only another TSongTags brings formats and a count; from any other source the formats
        // stay as the clear renewed them.
        FFormatCount = tags->FFormatCount;
        // Copies field by field into this list's own renewed records, so the two lists never share
        // a TFormat.
        for (size_t i = 0; i < FFormat.size(); ++i)
            FFormat[i]->Assign(*tags->FFormat[i]);
    }
}

int TSongTags::CompareStrings(const QString& s1, const QString& s2) const
{
    // Qt's case-insensitive compare folds case by code unit without the locale, so "#title" finds
    // "#Title" on every system.
    return s1.compare(s2, Qt::CaseInsensitive);
}

int IndexOfTagName(const QStringList& lines, const QString& name)
{
    // A linear scan that returns the first match. A line without "=" is skipped, and only the text
    // before its first "=" is the name: in "#Title=a=b" the name is "#Title".
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        const qsizetype eq = line.indexOf(u'=');
        if (eq >= 0 && QStringView(line).left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString TagValue(const QStringList& lines, const QString& name)
{
    const int i = IndexOfTagName(lines, name);
    if (i < 0)
        return QString();
    const QString& line = lines.at(i);
    // The value is everything after the first "=", so "a=b" in the example above. A missing tag
    // and an empty value both give an empty string.
    return line.mid(line.indexOf(u'=') + 1);
}

void SetTagValue(QStringList& lines, const QString& name, const QString& text)
{
    const QString value = OneLine(text);
    const int i = IndexOfTagName(lines, name);
    // An empty value is never stored; instead the first line of the name is removed. If there were
    // two "#Key" lines, the second then becomes the one that counts.
    if (value.isEmpty()) {
        if (i >= 0)
            lines.removeAt(i);
    } else if (i >= 0) {
        const QString& line = lines.at(i);
        // The name keeps its spelling: setting "#Title" to "New" on "#TITLE=Old" gives
        // "#TITLE=New".
        lines[i] = line.left(line.indexOf(u'=') + 1) + value;
    } else {
        lines.append(name + u'=' + value);
    }
}

void TSongTags::SetValues(const QString& name, const QString& text)
{
    // The same rules as SetTagValue, applied to this list through IndexOfName, Put, Delete and
    // Add, so names match through CompareStrings.
    const QString value = OneLine(text);
    const int i = IndexOfName(name);
    if (value.isEmpty()) {
        if (i >= 0)
            Delete(i);
    } else if (i >= 0) {
        const QString line = Strings(i);
        Put(i, line.left(line.indexOf(u'=') + 1) + value);
    } else {
        Add(name + u'=' + value);
    }
}

TFormat& TSongTags::Format(int index) const
{
    // Any index outside 0 to 4 raises EListError; the reference stays valid until the next Clear
    // or Assign.
    if (index < 0 || index >= int(FFormat.size()))
        throw EListError(QStringLiteral("Format index %1 out of range (0 to 4)").arg(index));
    return *FFormat[size_t(index)];
}

int TSongTags::IntTag(const QString& name, int defaultValue) const
{
    // StrToIntDef folds digits of other scripts and falls back to the default for anything that is
    // not an integer. "#FontSize=abc" reads 0, and a missing tag, read as empty, also gives the
    // default.
    return Internal::StrToIntDef(Values(name), defaultValue);
}

void TSongTags::SetIntTag(const QString& name, int value, int deletedFor)
{
    // Writing the value deletedFor removes the line, so SetTranspose(0) leaves no "#Transpose"
    // line; any other value is written in decimal.
    SetValues(name, value == deletedFor ? QString() : QString::number(value));
}

// --- properties ---

int TSongTags::Version() const
{
    const QString v = Values(TagVersion);
    // A missing tag reads 0, but a present value that is not an integer goes to StrToInt, which
    // raises EConvertError instead of falling back to a default.
    return v.isEmpty() ? 0 : Internal::StrToInt(v);
}
void TSongTags::SetVersion(int v) { SetIntTag(TagVersion, v, 0); }

// Older files spell the tag "#Titel": reading the title moves such a value to "#Title".
QString TSongTags::Title()
{
    // Not const, because the move below changes the list. The move runs only when "#Title" is
    // missing or empty and "#Titel" holds a value, and the new "#Title" line is appended at the
    // end.
    QString title = Values(QStringLiteral("#Title"));
    if (title.isEmpty()) {
        const QString old = Values(QStringLiteral("#Titel"));
        if (!old.isEmpty()) {
            SetValues(QStringLiteral("#Title"), old);
            SetValues(QStringLiteral("#Titel"), QString());
            title = old;
        }
    }
    return title;
}
void TSongTags::SetTitle(const QString& v) { SetValues(QStringLiteral("#Title"), v); }

QString TSongTags::BackgroundImage() const { return PathForReading(Values(QStringLiteral("#BackgroundImage"))); }
void TSongTags::SetBackgroundImage(const QString& v) { SetValues(QStringLiteral("#BackgroundImage"), PathForWriting(v)); }
int TSongTags::FontSize() const { return IntTag(QStringLiteral("#FontSize"), 0); }
void TSongTags::SetFontSize(int v) { SetIntTag(QStringLiteral("#FontSize"), v, 0); }
QString TSongTags::Chords() const { return Values(QStringLiteral("#Chords")); }
void TSongTags::SetChords(const QString& v) { SetValues(QStringLiteral("#Chords"), v); }
QString TSongTags::Font() const { return Values(QStringLiteral("#Font")); }
void TSongTags::SetFont(const QString& v) { SetValues(QStringLiteral("#Font"), v); }
QString TSongTags::FontLang2() const { return Values(QStringLiteral("#FontLang2")); }
void TSongTags::SetFontLang2(const QString& v) { SetValues(QStringLiteral("#FontLang2"), v); }
// The default and the deleted value are both -1, so writing the value that reads as missing
// removes the line.
int TSongTags::OutLineColor() const { return IntTag(QStringLiteral("#OutlineColor"), -1); }
void TSongTags::SetOutLineColor(int v) { SetIntTag(QStringLiteral("#OutlineColor"), v, -1); }
// A missing or damaged value reads ColorNotSet, and writing ColorNotSet deletes the line.
int TSongTags::ColorChords() const { return IntTag(TagColorChords, ColorNotSet); }
void TSongTags::SetColorChords(int v) { SetIntTag(TagColorChords, v, ColorNotSet); }
// Reads 1 when missing, yet the setter deletes only for 0, so SetLangCount(1) stores
// "#LangCount=1"; DoLoad relies on this to write the line out.
int TSongTags::LangCount() const { return IntTag(TagLangCount, 1); }
void TSongTags::SetLangCount(int v) { SetIntTag(TagLangCount, v, 0); }
int TSongTags::TitleFontSize() const { return IntTag(QStringLiteral("#TitleFontSize"), 0); }
void TSongTags::SetTitleFontSize(int v) { SetIntTag(QStringLiteral("#TitleFontSize"), v, 0); }
// Only the exact value "1" is true; "true" or "2" read false. Writing false deletes the line
// rather than storing "0".
bool TSongTags::OutlinedFont() const { return Values(QStringLiteral("#OutlinedFont")) == u"1"; }
void TSongTags::SetOutlinedFont(bool v) { SetValues(QStringLiteral("#OutlinedFont"), v ? QStringLiteral("1") : QString()); }
QString TSongTags::QuickFind() const { return Values(QStringLiteral("#QuickFind")); }
void TSongTags::SetQuickFind(const QString& v) { SetValues(QStringLiteral("#QuickFind"), v); }
QString TSongTags::TextAlign() const { return Values(QStringLiteral("#TextAlign")); }
void TSongTags::SetTextAlign(const QString& v) { SetValues(QStringLiteral("#TextAlign"), v); }
QString TSongTags::TitleAlign() const { return Values(QStringLiteral("#TitleAlign")); }
void TSongTags::SetTitleAlign(const QString& v) { SetValues(QStringLiteral("#TitleAlign"), v); }
QString TSongTags::OTitle() const { return Values(QStringLiteral("#OTitle")); }
void TSongTags::SetOTitle(const QString& v) { SetValues(QStringLiteral("#OTitle"), v); }
QString TSongTags::Author() const { return Values(QStringLiteral("#Author")); }
void TSongTags::SetAuthor(const QString& v) { SetValues(QStringLiteral("#Author"), v); }
QString TSongTags::Translation() const { return Values(QStringLiteral("#Translation")); }
void TSongTags::SetTranslation(const QString& v) { SetValues(QStringLiteral("#Translation"), v); }
QString TSongTags::Copyright() const { return Values(QStringLiteral("#(c)")); }
void TSongTags::SetCopyright(const QString& v) { SetValues(QStringLiteral("#(c)"), v); }
QString TSongTags::NatCopyright() const { return Values(QStringLiteral("#NatCopyright")); }
void TSongTags::SetNatCopyright(const QString& v) { SetValues(QStringLiteral("#NatCopyright"), v); }
QString TSongTags::Musik() const { return Values(QStringLiteral("#Melody")); }
void TSongTags::SetMusik(const QString& v) { SetValues(QStringLiteral("#Melody"), v); }
QString TSongTags::Rights() const { return Values(QStringLiteral("#Rights")); }
void TSongTags::SetRights(const QString& v) { SetValues(QStringLiteral("#Rights"), v); }
QString TSongTags::KeyWords() const { return Values(QStringLiteral("#Keywords")); }
void TSongTags::SetKeyWords(const QString& v) { SetValues(QStringLiteral("#Keywords"), v); }
QString TSongTags::Key() const { return Values(QStringLiteral("#Key")); }
void TSongTags::SetKey(const QString& v) { SetValues(QStringLiteral("#Key"), v); }

QString TSongTags::Key_Transposed() const
{
    // Transposes the key by the "#Transpose" value with the "#TransposeAccidental" setting, then
    // turns every "<" in the result into "b".
    return TChordList::TransposeChord(Key(), Transpose(), TransposeAccidental()).replace(u'<', u'b');
}

int TSongTags::Transpose() const { return IntTag(QStringLiteral("#Transpose"), 0); }
void TSongTags::SetTranspose(int v) { SetIntTag(QStringLiteral("#Transpose"), v, 0); }
int TSongTags::TransposeAccidental() const { return IntTag(QStringLiteral("#TransposeAccidental"), 0); }
void TSongTags::SetTransposeAccidental(int v) { SetIntTag(QStringLiteral("#TransposeAccidental"), v, 0); }
int TSongTags::Capo() const { return IntTag(QStringLiteral("#Capo"), 0); }
void TSongTags::SetCapo(int v) { SetIntTag(QStringLiteral("#Capo"), v, 0); }
int TSongTags::Speed() const { return IntTag(QStringLiteral("#Speed"), 0); }
void TSongTags::SetSpeed(int v) { SetIntTag(QStringLiteral("#Speed"), v, 0); }
int TSongTags::Tempo() const { return IntTag(QStringLiteral("#Tempo"), 0); }
void TSongTags::SetTempo(int v) { SetIntTag(QStringLiteral("#Tempo"), v, 0); }
QString TSongTags::Time() const { return Values(QStringLiteral("#Time")); }
void TSongTags::SetTime(const QString& v) { SetValues(QStringLiteral("#Time"), v); }
QString TSongTags::Bible() const { return Values(QStringLiteral("#Bible")); }
void TSongTags::SetBible(const QString& v) { SetValues(QStringLiteral("#Bible"), v); }
QString TSongTags::Songbook() const { return Values(QStringLiteral("#Songbook")); }
void TSongTags::SetSongbook(const QString& v) { SetValues(QStringLiteral("#Songbook"), v); }
QString TSongTags::AddCopyrightInfo() const { return Values(QStringLiteral("#AddCopyrightInfo")); }
void TSongTags::SetAddCopyrightInfo(const QString& v) { SetValues(QStringLiteral("#AddCopyrightInfo"), v); }
QString TSongTags::ChurchSongID() const { return Values(QStringLiteral("#ChurchSongID")); }
void TSongTags::SetChurchSongID(const QString& v) { SetValues(QStringLiteral("#ChurchSongID"), v); }
QString TSongTags::ID() const { return Values(QStringLiteral("#ID")); }
void TSongTags::SetID(const QString& v) { SetValues(QStringLiteral("#ID"), v); }

// Stored as Base64 of the UTF-8 bytes behind a byte-order mark; older values without the mark
// are single-byte text in the default code page of the user's language.
QString TSongTags::Comments() const
{
    QByteArray bytes;
    // A missing tag, or a value that is not strict Base64, reads empty.
    if (!Internal::TryDecodeBase64(Values(QStringLiteral("#Comments")), bytes))
        return QString();
    // A leading mark selects UTF-8 for the bytes after it. Without a mark, the bytes are decoded
    // in the code page of the program's language.
    if (const int bom = PreambleLength(bytes, CodePage::UTF8))
        return DecodeText(bytes.mid(bom), CodePage::UTF8);
    return DecodeText(bytes, Internal::DefaultAnsiCodePage());
}
void TSongTags::SetComments(const QString& v)
{
    // A comment made only of blanks and control characters deletes the tag; any other comment is
    // stored as given, surrounding blanks included.
    if (Internal::TrimBlanks(v).isEmpty()) {
        SetValues(QStringLiteral("#Comments"), QString());
        return;
    }
    // The mark is prepended so that Comments takes its UTF-8 branch. Base64 output is ASCII, so
    // fromLatin1 keeps it exactly.
    const QByteArray bytes = QByteArray("\xEF\xBB\xBF") + v.toUtf8();
    SetValues(QStringLiteral("#Comments"), QString::fromLatin1(bytes.toBase64()));
}

QString TSongTags::Editor() const { return Values(QStringLiteral("#Editor")); }
void TSongTags::SetEditor(const QString& v) { SetValues(QStringLiteral("#Editor"), v); }
QString TSongTags::CCLI() const { return Values(QStringLiteral("#CCLI")); }
// Stored trimmed, so a CCLI made only of blanks deletes the tag.
void TSongTags::SetCCLI(const QString& v) { SetValues(QStringLiteral("#CCLI"), Internal::TrimBlanks(v)); }
QString TSongTags::Categories() const { return Values(QStringLiteral("#Categories")); }
void TSongTags::SetCategories(const QString& v) { SetValues(QStringLiteral("#Categories"), v); }
QString TSongTags::Format_Preline() const { return Values(QStringLiteral("#Format_PreLine")); }
void TSongTags::SetFormat_Preline(const QString& v) { SetValues(QStringLiteral("#Format_PreLine"), v); }
QString TSongTags::Format_PrePage() const { return Values(QStringLiteral("#Format_PrePage")); }
void TSongTags::SetFormat_PrePage(const QString& v) { SetValues(QStringLiteral("#Format_PrePage"), v); }
QString TSongTags::SongQA() const { return Values(QStringLiteral("#SongQA")); }
void TSongTags::SetSongQA(const QString& v) { SetValues(QStringLiteral("#SongQA"), v); }
QString TSongTags::VerseOrder() const { return Values(QStringLiteral("#VerseOrder")); }
void TSongTags::SetVerseOrder(const QString& v) { SetValues(QStringLiteral("#VerseOrder"), v); }
// The integer is cut to its low eight bits: a stored 300 reads 44 and -1 reads 255.
uint8_t TSongTags::DefaultPrimaryLang() const { return uint8_t(IntTag(QStringLiteral("#DefaultPrimaryLang"), 0)); }
void TSongTags::SetDefaultPrimaryLang(uint8_t v) { SetIntTag(QStringLiteral("#DefaultPrimaryLang"), v, 0); }
QString TSongTags::AudioFile() const { return PathForReading(Values(QStringLiteral("#AudioFile"))); }
void TSongTags::SetAudioFile(const QString& v) { SetValues(QStringLiteral("#AudioFile"), PathForWriting(v)); }

// --- operations ---

void TSongTags::DoLoad()
{
    // Reading and writing back normalises the line: "02" and full-width digits become "2", a
    // missing or damaged value becomes "1", and "0" deletes the line.
    SetLangCount(LangCount());
}

void TSongTags::DoSave()
{
    // Stamps this program's editor name and file version on every save, replacing whatever the
    // file carried.
    SetEditor(QString::fromUtf16(SongEditorName));
    SetVersion(SongFileVersion);
}

bool TSongTags::CopyrightAvailable() const
{
    // True when any of these seven credit tags holds a value; other tags, such as "#CCLI" or
    // "#Songbook", do not count.
    return !OTitle().isEmpty() || !Author().isEmpty() || !Musik().isEmpty() || !Translation().isEmpty()
        || !Copyright().isEmpty() || !NatCopyright().isEmpty() || !Rights().isEmpty();
}

int TSongTags::TextAlignment() const { return Alignment(TextAlign()); }
int TSongTags::TitleAlignment() const { return Alignment(TitleAlign()); }

QString TSongTags::GetTitleLangX(int index)
{
    // Index 1 goes through Title, so an old "#Titel" is moved here too; that is why this method is
    // not const.
    if (index == 1)
        return Title();
    // For example, index 3 reads "#TitleLang3".
    if (index >= 2 && index <= 4)
        return Values(QStringLiteral("#TitleLang%1").arg(index));
    return QString();
}

void TSongTags::SetTitleLangX(int index, const QString& value)
{
    // Indices other than 1 to 4 are ignored without error.
    if (index == 1)
        SetTitle(value);
    else if (index >= 2 && index <= 4)
        SetValues(QStringLiteral("#TitleLang%1").arg(index), value);
}

namespace {

uint8_t LangsOfDigits(const QString& value)
{
    // Bit n stands for digit n, so "13" and "31" both give 0x0A. Bit 0 is never set, and repeated
    // digits, "0", "5" and any other characters change nothing.
    uint8_t langs = 0;
    for (QChar c : value) {
        if (c >= u'1' && c <= u'4')
            langs |= uint8_t(1u << (c.unicode() - u'0'));
    }
    return langs;
}

} // namespace

uint8_t DefaultLangsFromTags(const TSongTags& tags)
{
    // Looks the tag up through the list's case-insensitive Values.
    return LangsOfDigits(tags.Values(QStringLiteral("#DefaultLang")));
}

uint8_t DefaultLangsFromTags(const QStringList& tags)
{
    // TagValue also ignores case, so both overloads read the same tag the same way.
    return LangsOfDigits(TagValue(tags, QStringLiteral("#DefaultLang")));
}
