/*
 * Holds the name tables for colour, alpha-colour and cursor values and registers them under the
 * type names that properties use, together with a font-charset table built at run time. Each fixed
 * table is a function-local static vector of value/name pairs, built on first use and handed to
 * RegisterIntegerConsts. The charset table is assembled from CharsetToIdent and IdentToCharset
 * instead, so streams use the graphics layer's own names. RegisterCursorIdents and
 * RegisterStreamingIdents both register the cursor table.
 */
#include "Compat/Graphics/IntegerIdents.h"

#include "Compat/Graphics/Colors.h"
#include "Platform/Rtl/TypeInfo.h"

#include <QByteArray>

namespace {

// The first name of a value is the one written.
const std::vector<TIdentMapEntry>& ColorIdents()
{
    // Built once on the first call and kept until exit, so the returned reference stays valid for
    // every later registration. Values are int32_t: each int32_t(…U) entry is an unsigned literal
    // above INT32_MAX, which list-initialisation would reject as narrowing, so the cast stores it
    // as a negative number.
    static const std::vector<TIdentMapEntry> idents = {
    {0x00000000, "clBlack"},
    {0x00000080, "clMaroon"},
    {0x00008000, "clGreen"},
    {0x00008080, "clOlive"},
    {0x00800000, "clNavy"},
    {0x00800080, "clPurple"},
    {0x00808000, "clTeal"},
    {0x00808080, "clGray"},
    {0x00C0C0C0, "clSilver"},
    {0x000000FF, "clRed"},
    {0x0000FF00, "clLime"},
    {0x0000FFFF, "clYellow"},
    {0x00FF0000, "clBlue"},
    {0x00FF00FF, "clFuchsia"},
    {0x00FFFF00, "clAqua"},
    {0x00FFFFFF, "clWhite"},
    {0x00C0DCC0, "clMoneyGreen"},
    {0x00F0CAA6, "clSkyBlue"},
    {0x00F0FBFF, "clCream"},
    {0x00A4A0A0, "clMedGray"},
    {0x1FFFFFFF, "clNone"},
    {0x20000000, "clDefault"},
    {int32_t(0xFF000000U), "clScrollBar"},
    {int32_t(0xFF000001U), "clBackground"},
    {int32_t(0xFF000002U), "clActiveCaption"},
    {int32_t(0xFF000003U), "clInactiveCaption"},
    {int32_t(0xFF000004U), "clMenu"},
    {int32_t(0xFF000005U), "clWindow"},
    {int32_t(0xFF000006U), "clWindowFrame"},
    {int32_t(0xFF000007U), "clMenuText"},
    {int32_t(0xFF000008U), "clWindowText"},
    {int32_t(0xFF000009U), "clCaptionText"},
    {int32_t(0xFF00000AU), "clActiveBorder"},
    {int32_t(0xFF00000BU), "clInactiveBorder"},
    {int32_t(0xFF00000CU), "clAppWorkSpace"},
    {int32_t(0xFF00000DU), "clHighlight"},
    {int32_t(0xFF00000EU), "clHighlightText"},
    {int32_t(0xFF00000FU), "clBtnFace"},
    {int32_t(0xFF000010U), "clBtnShadow"},
    {int32_t(0xFF000011U), "clGrayText"},
    {int32_t(0xFF000012U), "clBtnText"},
    {int32_t(0xFF000013U), "clInactiveCaptionText"},
    {int32_t(0xFF000014U), "clBtnHighlight"},
    {int32_t(0xFF000015U), "cl3DDkShadow"},
    {int32_t(0xFF000016U), "cl3DLight"},
    {int32_t(0xFF000017U), "clInfoText"},
    {int32_t(0xFF000018U), "clInfoBk"},
    {int32_t(0xFF00001AU), "clHotLight"},
    {int32_t(0xFF00001BU), "clGradientActiveCaption"},
    {int32_t(0xFF00001CU), "clGradientInactiveCaption"},
    {int32_t(0xFF00001DU), "clMenuHighlight"},
    {int32_t(0xFF00001EU), "clMenuBar"},
    };
    return idents;
}

// The SVG 1.1 colour keywords as opaque ARGB, alphabetical, then claNull.
const std::vector<TIdentMapEntry>& AlphaColorIdents()
{
    // Every keyword but claNull carries the opaque alpha byte, so claBlack is not zero and only
    // claNull holds 0. Several keywords share a value (claAqua and claCyan, claFuchsia and
    // claMagenta, each gray/grey pair), so one number has two names here, and reading either name
    // yields that same number.
    static const std::vector<TIdentMapEntry> idents = {
    {int32_t(0xFFF0F8FFU), "claAliceblue"},
    {int32_t(0xFFFAEBD7U), "claAntiquewhite"},
    {int32_t(0xFF00FFFFU), "claAqua"},
    {int32_t(0xFF7FFFD4U), "claAquamarine"},
    {int32_t(0xFFF0FFFFU), "claAzure"},
    {int32_t(0xFFF5F5DCU), "claBeige"},
    {int32_t(0xFFFFE4C4U), "claBisque"},
    {int32_t(0xFF000000U), "claBlack"},
    {int32_t(0xFFFFEBCDU), "claBlanchedalmond"},
    {int32_t(0xFF0000FFU), "claBlue"},
    {int32_t(0xFF8A2BE2U), "claBlueviolet"},
    {int32_t(0xFFA52A2AU), "claBrown"},
    {int32_t(0xFFDEB887U), "claBurlywood"},
    {int32_t(0xFF5F9EA0U), "claCadetblue"},
    {int32_t(0xFF7FFF00U), "claChartreuse"},
    {int32_t(0xFFD2691EU), "claChocolate"},
    {int32_t(0xFFFF7F50U), "claCoral"},
    {int32_t(0xFF6495EDU), "claCornflowerblue"},
    {int32_t(0xFFFFF8DCU), "claCornsilk"},
    {int32_t(0xFFDC143CU), "claCrimson"},
    {int32_t(0xFF00FFFFU), "claCyan"},
    {int32_t(0xFF00008BU), "claDarkblue"},
    {int32_t(0xFF008B8BU), "claDarkcyan"},
    {int32_t(0xFFB8860BU), "claDarkgoldenrod"},
    {int32_t(0xFFA9A9A9U), "claDarkgray"},
    {int32_t(0xFF006400U), "claDarkgreen"},
    {int32_t(0xFFA9A9A9U), "claDarkgrey"},
    {int32_t(0xFFBDB76BU), "claDarkkhaki"},
    {int32_t(0xFF8B008BU), "claDarkmagenta"},
    {int32_t(0xFF556B2FU), "claDarkolivegreen"},
    {int32_t(0xFFFF8C00U), "claDarkorange"},
    {int32_t(0xFF9932CCU), "claDarkorchid"},
    {int32_t(0xFF8B0000U), "claDarkred"},
    {int32_t(0xFFE9967AU), "claDarksalmon"},
    {int32_t(0xFF8FBC8FU), "claDarkseagreen"},
    {int32_t(0xFF483D8BU), "claDarkslateblue"},
    {int32_t(0xFF2F4F4FU), "claDarkslategray"},
    {int32_t(0xFF2F4F4FU), "claDarkslategrey"},
    {int32_t(0xFF00CED1U), "claDarkturquoise"},
    {int32_t(0xFF9400D3U), "claDarkviolet"},
    {int32_t(0xFFFF1493U), "claDeeppink"},
    {int32_t(0xFF00BFFFU), "claDeepskyblue"},
    {int32_t(0xFF696969U), "claDimgray"},
    {int32_t(0xFF696969U), "claDimgrey"},
    {int32_t(0xFF1E90FFU), "claDodgerblue"},
    {int32_t(0xFFB22222U), "claFirebrick"},
    {int32_t(0xFFFFFAF0U), "claFloralwhite"},
    {int32_t(0xFF228B22U), "claForestgreen"},
    {int32_t(0xFFFF00FFU), "claFuchsia"},
    {int32_t(0xFFDCDCDCU), "claGainsboro"},
    {int32_t(0xFFF8F8FFU), "claGhostwhite"},
    {int32_t(0xFFFFD700U), "claGold"},
    {int32_t(0xFFDAA520U), "claGoldenrod"},
    {int32_t(0xFF808080U), "claGray"},
    {int32_t(0xFF008000U), "claGreen"},
    {int32_t(0xFFADFF2FU), "claGreenyellow"},
    {int32_t(0xFF808080U), "claGrey"},
    {int32_t(0xFFF0FFF0U), "claHoneydew"},
    {int32_t(0xFFFF69B4U), "claHotpink"},
    {int32_t(0xFFCD5C5CU), "claIndianred"},
    {int32_t(0xFF4B0082U), "claIndigo"},
    {int32_t(0xFFFFFFF0U), "claIvory"},
    {int32_t(0xFFF0E68CU), "claKhaki"},
    {int32_t(0xFFE6E6FAU), "claLavender"},
    {int32_t(0xFFFFF0F5U), "claLavenderblush"},
    {int32_t(0xFF7CFC00U), "claLawngreen"},
    {int32_t(0xFFFFFACDU), "claLemonchiffon"},
    {int32_t(0xFFADD8E6U), "claLightblue"},
    {int32_t(0xFFF08080U), "claLightcoral"},
    {int32_t(0xFFE0FFFFU), "claLightcyan"},
    {int32_t(0xFFFAFAD2U), "claLightgoldenrodyellow"},
    {int32_t(0xFFD3D3D3U), "claLightgray"},
    {int32_t(0xFF90EE90U), "claLightgreen"},
    {int32_t(0xFFD3D3D3U), "claLightgrey"},
    {int32_t(0xFFFFB6C1U), "claLightpink"},
    {int32_t(0xFFFFA07AU), "claLightsalmon"},
    {int32_t(0xFF20B2AAU), "claLightseagreen"},
    {int32_t(0xFF87CEFAU), "claLightskyblue"},
    {int32_t(0xFF778899U), "claLightslategray"},
    {int32_t(0xFF778899U), "claLightslategrey"},
    {int32_t(0xFFB0C4DEU), "claLightsteelblue"},
    {int32_t(0xFFFFFFE0U), "claLightyellow"},
    {int32_t(0xFF00FF00U), "claLime"},
    {int32_t(0xFF32CD32U), "claLimegreen"},
    {int32_t(0xFFFAF0E6U), "claLinen"},
    {int32_t(0xFFFF00FFU), "claMagenta"},
    {int32_t(0xFF800000U), "claMaroon"},
    {int32_t(0xFF66CDAAU), "claMediumaquamarine"},
    {int32_t(0xFF0000CDU), "claMediumblue"},
    {int32_t(0xFFBA55D3U), "claMediumorchid"},
    {int32_t(0xFF9370DBU), "claMediumpurple"},
    {int32_t(0xFF3CB371U), "claMediumseagreen"},
    {int32_t(0xFF7B68EEU), "claMediumslateblue"},
    {int32_t(0xFF00FA9AU), "claMediumspringgreen"},
    {int32_t(0xFF48D1CCU), "claMediumturquoise"},
    {int32_t(0xFFC71585U), "claMediumvioletred"},
    {int32_t(0xFF191970U), "claMidnightblue"},
    {int32_t(0xFFF5FFFAU), "claMintcream"},
    {int32_t(0xFFFFE4E1U), "claMistyrose"},
    {int32_t(0xFFFFE4B5U), "claMoccasin"},
    {int32_t(0xFFFFDEADU), "claNavajowhite"},
    {int32_t(0xFF000080U), "claNavy"},
    {int32_t(0xFFFDF5E6U), "claOldlace"},
    {int32_t(0xFF808000U), "claOlive"},
    {int32_t(0xFF6B8E23U), "claOlivedrab"},
    {int32_t(0xFFFFA500U), "claOrange"},
    {int32_t(0xFFFF4500U), "claOrangered"},
    {int32_t(0xFFDA70D6U), "claOrchid"},
    {int32_t(0xFFEEE8AAU), "claPalegoldenrod"},
    {int32_t(0xFF98FB98U), "claPalegreen"},
    {int32_t(0xFFAFEEEEU), "claPaleturquoise"},
    {int32_t(0xFFDB7093U), "claPalevioletred"},
    {int32_t(0xFFFFEFD5U), "claPapayawhip"},
    {int32_t(0xFFFFDAB9U), "claPeachpuff"},
    {int32_t(0xFFCD853FU), "claPeru"},
    {int32_t(0xFFFFC0CBU), "claPink"},
    {int32_t(0xFFDDA0DDU), "claPlum"},
    {int32_t(0xFFB0E0E6U), "claPowderblue"},
    {int32_t(0xFF800080U), "claPurple"},
    {int32_t(0xFFFF0000U), "claRed"},
    {int32_t(0xFFBC8F8FU), "claRosybrown"},
    {int32_t(0xFF4169E1U), "claRoyalblue"},
    {int32_t(0xFF8B4513U), "claSaddlebrown"},
    {int32_t(0xFFFA8072U), "claSalmon"},
    {int32_t(0xFFF4A460U), "claSandybrown"},
    {int32_t(0xFF2E8B57U), "claSeagreen"},
    {int32_t(0xFFFFF5EEU), "claSeashell"},
    {int32_t(0xFFA0522DU), "claSienna"},
    {int32_t(0xFFC0C0C0U), "claSilver"},
    {int32_t(0xFF87CEEBU), "claSkyblue"},
    {int32_t(0xFF6A5ACDU), "claSlateblue"},
    {int32_t(0xFF708090U), "claSlategray"},
    {int32_t(0xFF708090U), "claSlategrey"},
    {int32_t(0xFFFFFAFAU), "claSnow"},
    {int32_t(0xFF00FF7FU), "claSpringgreen"},
    {int32_t(0xFF4682B4U), "claSteelblue"},
    {int32_t(0xFFD2B48CU), "claTan"},
    {int32_t(0xFF008080U), "claTeal"},
    {int32_t(0xFFD8BFD8U), "claThistle"},
    {int32_t(0xFFFF6347U), "claTomato"},
    {int32_t(0xFF40E0D0U), "claTurquoise"},
    {int32_t(0xFFEE82EEU), "claViolet"},
    {int32_t(0xFFF5DEB3U), "claWheat"},
    {int32_t(0xFFFFFFFFU), "claWhite"},
    {int32_t(0xFFF5F5F5U), "claWhitesmoke"},
    {int32_t(0xFFFFFF00U), "claYellow"},
    {int32_t(0xFF9ACD32U), "claYellowgreen"},
    {0, "claNull"},
    };
    return idents;
}

// Cursor names with their values: crDefault is 0 and every other entry is negative.
const std::vector<TIdentMapEntry>& CursorIdents()
{
    // Entries run from 0 downwards; only the shared -22 makes the order of two entries matter.
    static const std::vector<TIdentMapEntry> idents = {
    {0, "crDefault"},
    {-2, "crArrow"},
    {-3, "crCross"},
    {-4, "crIBeam"},
    {-6, "crSizeNESW"},
    {-7, "crSizeNS"},
    {-8, "crSizeNWSE"},
    {-9, "crSizeWE"},
    {-10, "crUpArrow"},
    {-11, "crHourGlass"},
    {-12, "crDrag"},
    {-13, "crNoDrop"},
    {-14, "crHSplit"},
    {-15, "crVSplit"},
    {-16, "crMultiDrag"},
    {-17, "crSQLWait"},
    {-18, "crNo"},
    {-19, "crAppStart"},
    {-20, "crHelp"},
    {-21, "crHandPoint"},
    {-22, "crSizeAll"},
    {-22, "crSize"}, // read only: crSizeAll comes first
    };
    return idents;
}

} // namespace

// Registers only the cursor table under CursorTypeName; RegisterStreamingIdents registers the same
// table again, so a start-up that runs both hands it over twice.
void RegisterCursorIdents() { RegisterIntegerConsts(CursorTypeName, CursorIdents()); }

void RegisterStreamingIdents()
{
    // Colours and alpha colours go under different type names, so clRed and claRed never compete:
    // the table used depends on the type a property is declared with.
    RegisterIntegerConsts(ColorTypeName, ColorIdents());
    RegisterIntegerConsts(AlphaColorTypeName, AlphaColorIdents());
    RegisterIntegerConsts(CursorTypeName, CursorIdents());
    // The font character sets carry the graphics layer's names (one table for both uses);
    // a charset without a name is written as its number.
    std::vector<QByteArray> charsetNames;
    std::vector<TIdentMapEntry> charsets;
    // Every value from 0 to 255 is probed; a false from CharsetToIdent leaves that number out, and
    // the if-initialiser gives each probe a fresh, empty ident.
    for (int32_t value = 0; value <= 255; ++value)
        if (QString ident; CharsetToIdent(value, ident))
            charsetNames.push_back(ident.toUtf8());
    // Sized once for all names, so the loop below appends without reallocating.
    charsets.reserve(charsetNames.size());
    for (const QByteArray& name : charsetNames) {
        int32_t value = 0;
        // The number is taken back from the name rather than from the probing loop, and the return
        // value is ignored, so value keeps the 0 set above whenever the call leaves it untouched.
        // When two numbers share a name, charsetNames holds that name twice and both entries get
        // the one number IdentToCharset gives for it.
        IdentToCharset(QString::fromUtf8(name), value);
        // Each entry pairs the recovered number with the name's UTF-8 bytes held in charsetNames.
        charsets.push_back({value, name.constData()});
    }
    RegisterIntegerConsts(FontCharsetTypeName, std::move(charsets));
}
