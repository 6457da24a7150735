/*
 * Checks the TX32Basic object tree directly rather than through dispatch. It covers which
 * addresses resolve and with what value type, how channel IDs map to address parts, and how the
 * firmware version gates nodes. Lookups go through GetObjectFromAddress and GetValueByAddress from
 * the root or a subtree. Writes go through SetValue with a message or SetValueAsString with text,
 * and GetValueAsString reads the node text back. Further tests cover change events and
 * OnValueChange announcements, queries through OnSendPacketToServer, the array and list
 * containers, and object lifetime measured with TX32Object::LiveCount.
 */
#include "Remote/X32Basic.h"

#include "Remote/OSCUtils.h"

#include "OscTools.h"

#include <gtest/gtest.h>
#include <functional>

using namespace Remote;

namespace {

// Builds a message and lets fill add its arguments. fill is always called, so it must be set; rows
// with no argument pass a lambda that adds nothing.
std::unique_ptr<TOSCMessage> MessageWith(const QString& address, const std::function<void(TOSCMessage&)>& fill)
{
    auto message = std::make_unique<TOSCMessage>(address);
    fill(*message);
    return message;
}

QString TextAt(TX32Basic& root, const QString& address)
{
    TX32Object* node = root.GetObjectFromAddress(address);
    return node ? node->GetValueAsString() : QStringLiteral("<none>");
}

} // namespace

// Which addresses exist, with which value type, on a fresh root reporting 3.8.
TEST(X32Tree, AddressTable)
{
    TX32Basic root;
    struct Row {
        const char* address;
        TOSCValueType type;   // oscNil: absent
        const char* value;    // AsString of the value when present
    };
    // Numeric parts accept 1, 01 and 001 alike, but names are case sensitive. Send numbers depend
    // on the channel kind: a channel has send 16 but not 17, a bus has send 06 but not 07, and a
    // matrix has none. Send 01 has pan while send 02 does not. Leaves such as hpf, trim, source,
    // dca and keysrc exist only on some kinds.
    const Row rows[] = {
        {"/ch/01/mix/fader", oscFloat, "0.00000000"},
        {"/ch/1/mix/fader", oscFloat, "0.00000000"},
        {"/ch/001/mix/on", oscByte, "1"},
        {"/CH/01/mix/fader", oscNil, ""},
        {"/ch/33/mix/fader", oscNil, ""},
        {"/ch/01/mix/fader/x", oscNil, ""},
        {"/ch/01/mix/01/pan", oscFloat, "0.50000000"},
        {"/ch/01/mix/1/level", oscFloat, "0.00000000"},
        {"/ch/01/mix/02/pan", oscNil, ""},
        {"/ch/01/mix/02/level", oscFloat, "0.00000000"},
        {"/ch/01/mix/16/on", oscByte, "1"},
        {"/ch/01/mix/17/on", oscNil, ""},
        {"/bus/03/mix/06/level", oscFloat, "0.00000000"},
        {"/bus/03/mix/07/level", oscNil, ""},
        {"/mtx/01/mix/on", oscByte, "1"},
        {"/mtx/01/mix/pan", oscNil, ""},
        {"/mtx/01/mix/01/level", oscNil, ""},
        {"/mtx/02/preamp/invert", oscByte, "0"},
        {"/mtx/02/preamp/trim", oscNil, ""},
        {"/main/st/mix/pan", oscFloat, "0.00000000"},
        {"/main/m/mix/pan", oscNil, ""},
        {"/main/x/mix/on", oscNil, ""},
        {"/ch/05/preamp/hpf", oscFloat, "0.00000000"},
        {"/auxin/05/preamp/hpf", oscNil, ""},
        {"/auxin/05/preamp/trim", oscFloat, "0.00000000"},
        {"/ch/01/eq/4/f", oscFloat, "0.00000000"},
        {"/ch/01/eq/5/f", oscNil, ""},
        {"/bus/01/eq/6/q", oscFloat, "0.00000000"},
        {"/ch/01/eq/on", oscByte, "0"},
        {"/ch/01/config/source", oscInteger, "0"},
        {"/auxin/01/config/source", oscInteger, "0"},
        {"/fxrtn/01/config/source", oscNil, ""},
        {"/ch/01/config/name", oscString, ""},
        {"/ch/01/grp/dca", oscInteger, "0"},
        {"/mtx/01/grp/dca", oscNil, ""},
        {"/ch/01/automix/group", oscInteger, "0"},
        {"/ch/01/dyn/keysrc", oscInteger, "0"},
        {"/mtx/01/dyn/keysrc", oscNil, ""},
        {"/ch/01/gate/filter/f", oscFloat, "0.00000000"},
        {"/ch/01/insert/sel", oscInteger, "0"},
        {"/nothing/01", oscNil, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.address);
        const TOSCValue value = root.GetValueByAddress(nullptr, QString::fromLatin1(row.address));
        EXPECT_EQ(value.ValueType, row.type);
        EXPECT_EQ(value.AsString(), QString::fromLatin1(row.value));
    }
    EXPECT_EQ(root.GetObjectFromAddress(QStringLiteral("/ch/1/mix")), root.GetChannel(1)->Mix());
    EXPECT_EQ(root.GetObjectFromAddress(QStringLiteral("/ch/01/mix/1")), nullptr);   // sends only by value
    // Relative lookup from a channel: a leading slash is optional, names are case sensitive, a
    // bare slash finds nothing, and an empty address returns the channel itself.
    EXPECT_EQ(root.GetChannel(1)->GetObjectFromAddress(QStringLiteral("/mix")),
              root.GetChannel(1)->GetObjectFromAddress(QStringLiteral("mix")));
    EXPECT_EQ(root.GetChannel(1)->GetObjectFromAddress(QStringLiteral("Mix")), nullptr);
    EXPECT_EQ(root.GetChannel(1)->GetObjectFromAddress(QStringLiteral("/")), nullptr);
    EXPECT_EQ(root.GetChannel(1)->GetObjectFromAddress(QString()), root.GetChannel(1));
    // GetAddress builds the full path with two-digit numbers, whatever form the lookup used.
    EXPECT_EQ(root.GetChannel(1)->Mix()->Fader()->GetAddress(), QStringLiteral("/ch/01/mix/fader"));
    EXPECT_EQ(root.GetChannel(1)->GetValueType(QStringLiteral("mix/fader")), oscFloat);
    // eq/1 is a group with leaves such as f below it, not a value, so its type is oscNil.
    EXPECT_EQ(root.GetChannel(1)->GetValueType(QStringLiteral("eq/1")), oscNil);
}

TEST(X32Tree, RootChannelsAndFirmwareGate)
{
    TX32Basic root;
    // The 72 IDs come in blocks: channels 0-31, aux inputs 32-39, FX returns 40-47, buses 48-63,
    // matrices 64-69, then main st at 70 and main m at 71. The pairs below check each block's
    // first and last ID.
    ASSERT_EQ(root.ChannelByIDCount(), 72);
    const char* parts[] = {"ch/01", "ch/32", "auxin/01", "auxin/08", "fxrtn/01", "fxrtn/08", "bus/01", "bus/16",
                           "mtx/01", "mtx/06", "main/st", "main/m"};
    const int ids[] = {0, 31, 32, 39, 40, 47, 48, 63, 64, 69, 70, 71};
    for (size_t i = 0; i < std::size(ids); ++i) {
        EXPECT_EQ(root.GetChannelByID(ids[i])->AddressPart(), QString::fromLatin1(parts[i]));
        EXPECT_EQ(root.GetChannelByID(ids[i])->ID(), ids[i]);
    }
    // IDs and per-kind numbers outside each block give null rather than throwing. The per-kind
    // getters count from 1, so GetChannel(0) is null too.
    EXPECT_EQ(root.GetChannelByID(72), nullptr);
    EXPECT_EQ(root.GetChannelByID(-1), nullptr);
    EXPECT_EQ(root.GetChannel(0), nullptr);
    EXPECT_EQ(root.GetChannel(33), nullptr);
    EXPECT_EQ(root.GetChannelAuxIn(9), nullptr);
    EXPECT_EQ(root.GetChannelFxrtn(9), nullptr);
    EXPECT_EQ(root.GetChannelMtx(7), nullptr);
    EXPECT_EQ(root.GetChannelBus(17), nullptr);
    EXPECT_EQ(root.GetChannelBus(16)->AddressPart(), QStringLiteral("bus/16"));
    // A fresh root reports major 3 with the minor 8 written as two digits.
    EXPECT_EQ(root.FirmwareVersionText(), QStringLiteral("3.08"));

    // Automix needs 3.4: hidden from navigation and from announcements under older versions.
    QStringList announced;
    root.OnValueChange = [&](TX32Basic*, const QString& address) { announced.append(address); };
    const QString group = QStringLiteral("/ch/01/automix/group");
    // Versions 3.2 and 2.9 hide automix/group from both value and object lookup, while 3.4 and 3.8
    // show it. Since 2.9 hides it too, the gate compares major and minor together.
    for (auto [major, minor, found] : {std::tuple{3, 2, false}, {2, 9, false}, {3, 4, true}, {3, 8, true}}) {
        root.SetFirmwareVersion(major, minor, QString());
        EXPECT_EQ(root.GetValueByAddress(nullptr, group).ValueType != oscNil, found) << major << "." << minor;
        EXPECT_EQ(root.GetObjectFromAddress(group) != nullptr, found);
    }
    // Under 3.2, NotifyX32 announces nothing even though the node exists in the tree. After
    // switching to 3.4 the same call reaches OnValueChange with the full address.
    root.SetFirmwareVersion(3, 2, QString());
    root.GetChannel(1)->AutoMix()->NotifyX32(QStringLiteral("group"), IntegerValue(1));
    EXPECT_TRUE(announced.isEmpty());
    root.SetFirmwareVersion(3, 4, QString());
    root.GetChannel(1)->AutoMix()->NotifyX32(QStringLiteral("group"), IntegerValue(1));
    EXPECT_EQ(announced, QStringList{"/ch/01/automix/group"});
    // The text joins the major, a dot, the minor padded to two digits (-4 becomes -04) and the
    // suffix.
    root.SetFirmwareVersion(6, -4, QStringLiteral("i"));
    EXPECT_EQ(root.FirmwareVersionText(), QStringLiteral("6.-04i"));
}

// Sets by message and by node text through the root, read back as value and as text.
TEST(X32Tree, SetsByMessageAndText)
{
    TX32Basic root;
    struct Row {
        const char* address;
        std::function<void(TOSCMessage&)> argument;
        bool accepted;
        const char* textAfterMessage;
        const char* text;   // set through the node text of the leaf
        const char* textAfterText;
    };
    // Rows on one address run in order, so each starts from the text the row before left. Worked
    // cases: fader float 0.75 reads +0.0, and text +20 reads -oo. Pan 150 clamps to +100 and -37
    // lands on -36. A mute integer of -1 reads as six ones. Eq q text 0.1 rises to 0.3. Icon text
    // $10 reads 16. A dyn mode integer of 5 reads as empty text. An integer sent to the name is
    // refused, keeping "Tom".
    const Row rows[] = {
        {"/ch/01/mix/fader", [](TOSCMessage& m) { m.AddFloat(0.75f); }, true, " +0.0", "-10", "-10.0"},
        {"/ch/01/mix/fader", [](TOSCMessage& m) { m.AddInteger(1); }, true, "-10.0", "+20", "  -oo"},
        {"/ch/01/mix/fader", [](TOSCMessage& m) { m.AddString(QStringLiteral("-oo")); }, true, "  -oo", "10", "+10.0"},
        {"/ch/01/insert/on", [](TOSCMessage& m) { m.AddInteger(1); }, true, "ON", "off", "OFF"},
        {"/ch/01/insert/on", [](TOSCMessage& m) { m.AddString(QStringLiteral("ON")); }, true, "ON", "unknown", "ON"},
        {"/ch/01/dyn/mode", [](TOSCMessage& m) { m.AddInteger(257); }, true, "EXP", "comp", "COMP"},
        {"/ch/01/dyn/mode", [](TOSCMessage& m) { m.AddInteger(5); }, true, "", "exp", "EXP"},
        {"/ch/01/config/color", [](TOSCMessage& m) { m.AddInteger(11); }, true, "YEi", "gn", "GN"},
        {"/ch/01/grp/dca", [](TOSCMessage& m) { m.AddInteger(5); }, true, "%00000101", "%101", "%00000101"},
        {"/ch/01/grp/dca", [](TOSCMessage& m) { m.AddInteger(0); }, true, "%00000000", "101", "%00000000"},
        {"/ch/01/grp/mute", [](TOSCMessage& m) { m.AddInteger(-1); }, true, "%111111", "%", "%000000"},
        {"/ch/01/mix/st", [](TOSCMessage& m) { m.AddInteger(1); }, true, "ON", "false", "OFF"},
        {"/ch/01/mix/pan", [](TOSCMessage& m) { m.AddFloat(0.5f); }, true, "+0", "-37", "-36"},
        {"/ch/01/mix/pan", [](TOSCMessage& m) { m.AddString(QStringLiteral("150")); }, true, "+100", "x", "-100"},
        {"/ch/01/mix/pan", [](TOSCMessage& m) { m.AddFloat(std::numeric_limits<float>::quiet_NaN()); }, true, "-100", "0", "+0"},
        {"/ch/01/config/name", [](TOSCMessage& m) { m.AddString(QStringLiteral("Kick")); }, true, "\"Kick\"", "Tom", "\"Tom\""},
        {"/ch/01/config/name", [](TOSCMessage& m) { m.AddInteger(1); }, false, "\"Tom\"", "\"a\"\"b\"c", "\"a\"b\""},
        {"/ch/01/config/icon", [](TOSCMessage& m) { m.AddFloat(2.5f); }, true, "2", "$10", "16"},
        {"/ch/01/eq/1/f", [](TOSCMessage& m) { m.AddFloat(0.5f); }, true, "632.5", "1k00", "990.9"},
        {"/ch/01/eq/1/q", [](TOSCMessage& m) { m.AddFloat(0); }, true, "10", "2.0", "2"},
        {"/ch/01/eq/1/q", [](TOSCMessage& m) { m.AddString(QStringLiteral("50")); }, true, "10", "0.1", "0.3"},
        {"/ch/01/mix/fader/x", [](TOSCMessage& m) { m.AddFloat(0.5f); }, false, "<none>", nullptr, nullptr},
        {"/ch/01/mix/fader", [](TOSCMessage&) {}, false, "+10.0", nullptr, nullptr},
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "row " << index++ << " " << row.address);
        const QString address = QString::fromLatin1(row.address);
        const auto message = MessageWith(address, row.argument);
        // The result reports acceptance only. An accepted message can still leave the text
        // unchanged, as the integer 1 sent to the fader after -10.0 shows.
        EXPECT_EQ(root.SetValue(address, *message), row.accepted);
        EXPECT_EQ(TextAt(root, address), QString::fromLatin1(row.textAfterMessage));
        // Rows without text stop after the message check. These include the row whose address
        // resolves to nothing, where SetValueAsString could not be called.
        if (!row.text)
            continue;
        root.GetObjectFromAddress(address)->SetValueAsString(QString::fromLatin1(row.text));
        EXPECT_EQ(TextAt(root, address), QString::fromLatin1(row.textAfterText));
    }
    // The level grid: -10 dB is position 512 of 1023.
    auto* fader = root.GetChannel(2)->Mix()->Fader();
    fader->SetValueAsString(QStringLiteral("-10"));
    EXPECT_FLOAT_EQ(fader->Value(), 512.0f / 1023);
    fader->SetValueAsString(QStringLiteral("+20"));   // stored beyond 1, read back as -oo
    EXPECT_NEAR(fader->Value(), 1.25, 0.001);
    // A bool leaf throws EX32Exception for text it does not know and keeps its value ON.
    EXPECT_THROW(root.GetObjectFromAddress(QStringLiteral("/ch/01/mix/on"))->SetValueAsString(QStringLiteral("yes")),
                 EX32Exception);
    EXPECT_EQ(TextAt(root, QStringLiteral("/ch/01/mix/on")), QStringLiteral("ON"));
    // KeySrc works on a channel's dyn section but throws on a matrix's, matching the absent
    // /mtx/01/dyn/keysrc in the address table.
    EXPECT_NO_THROW(root.GetChannel(1)->Dyn()->KeySrc());
    auto* matrixDyn = dynamic_cast<TX32Dyn*>(root.GetObjectFromAddress(QStringLiteral("/mtx/01/dyn")));
    ASSERT_TRUE(matrixDyn);
    EXPECT_THROW(matrixDyn->KeySrc(), EX32Exception);
}

TEST(X32Tree, NodeTexts)
{
    TX32Basic root;
    // A group's text joins its leaves' texts with spaces. The eq group shows only OFF, and a
    // channel node has no text of its own.
    EXPECT_EQ(TextAt(root, QStringLiteral("/ch/01/eq")), QStringLiteral("OFF"));
    EXPECT_EQ(TextAt(root, QStringLiteral("/ch/01/config")), QStringLiteral("\"\" 0 OFF 0"));
    EXPECT_TRUE(TextAt(root, QStringLiteral("/ch/01/mix")).startsWith(QStringLiteral("ON   -oo OFF -100 OFF   -oo")));
    EXPECT_EQ(TextAt(root, QStringLiteral("/ch/01")), QString());
    // Send 01 has more leaves than send 02, matching the address table, where only send 01 has
    // pan.
    EXPECT_EQ(TextAt(root, QStringLiteral("/ch/01/mix/01")), QStringLiteral("ON   -oo +0 IN/LC"));
    EXPECT_EQ(TextAt(root, QStringLiteral("/ch/01/mix/02")), QStringLiteral("ON   -oo"));

    TX32Object* config = root.GetObjectFromAddress(QStringLiteral("/ch/01/config"));
    // Setting the config text collapses the double space inside the quoted name and the run of
    // spaces between values, as the read-back shows.
    config->SetValueAsString(QStringLiteral("\"Lead  Vox\"   3 RD 7"));
    EXPECT_EQ(config->GetValueAsString(), QStringLiteral("\"Lead Vox\" 3 RD 7"));
    // Too few values throw, with the address and the text in the message. The earlier values stay
    // in place, as the check after the catch shows.
    try {
        config->SetValueAsString(QStringLiteral("\"A\" 1"));
        ADD_FAILURE() << "no exception";
    } catch (const EX32Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid value count: /ch/01/config > \"A\" 1"));
    }
    EXPECT_EQ(config->GetValueAsString(), QStringLiteral("\"Lead Vox\" 3 RD 7"));
}

TEST(X32Tree, SettersAndAnnouncements)
{
    TX32Basic root;
    QStringList announced;
    root.OnValueChange = [&](TX32Basic*, const QString& address) { announced.append(address); };
    TX32Int* icon = root.GetChannel(1)->Config()->Icon();
    int changes = 0;
    int procs = 0;
    icon->OnChange = [&](TX32Value*) { ++changes; };
    icon->OnChangeProc = [&] { ++procs; };
    // The setters differ. SetValue with an unchanged value fires nothing. SetValueForceNotify
    // fires OnChange, OnChangeProc and the announcement even for the unchanged 0.
    // SetValueNoChangeEvent skips OnChange but still announces. SetValueNoNotify does not
    // announce.
    icon->SetValue(0);
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(announced.isEmpty());
    icon->SetValueForceNotify(0);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(procs, 1);
    EXPECT_EQ(announced, QStringList{"/ch/01/config/icon"});
    icon->SetValueNoChangeEvent(4);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(announced.size(), 2);
    icon->SetValueNoNotify(5);
    EXPECT_EQ(announced.size(), 2);

    // An action: 0 does nothing, 1 triggers and announces the integer 1; its text is "noop".
    TX32Action action(root.GetChannel(1), QStringLiteral("go"));
    int triggered = 0;
    action.OnChange = [&](TX32Value*) { ++triggered; };
    EXPECT_TRUE(action.SetValue(QString(), *MessageWith(QStringLiteral("/x"), [](TOSCMessage& m) { m.AddInteger(0); })));
    EXPECT_EQ(triggered, 0);
    EXPECT_TRUE(action.SetValue(QString(), *MessageWith(QStringLiteral("/x"), [](TOSCMessage& m) { m.AddInteger(1); })));
    EXPECT_EQ(triggered, 1);
    EXPECT_EQ(announced.last(), QStringLiteral("/ch/01/go"));
    EXPECT_EQ(action.GetValueAsString(), QStringLiteral("noop"));
    // Text that is not one of the action's forms throws.
    EXPECT_THROW(action.SetValueAsString(QStringLiteral("maybe")), EX32Exception);

    // A linked float follows through its own setter.
    TX32Float a(nullptr, QStringLiteral("a"));
    TX32Float b(nullptr, QStringLiteral("b"));
    // The level type is the number of grid positions: 1024 gives positions 0 to 1023 and 161 gives
    // 0 to 160.
    a.SetLevelType(1024);
    b.SetLevelType(161);
    a.SetLinkedTo(&b);
    a.SetValue(0.5f);   // position 512 of 1023, then position 80 of 160 for the link
    EXPECT_FLOAT_EQ(a.Value(), 512.0f / 1023);
    EXPECT_FLOAT_EQ(b.Value(), 0.5f);
    // b is moved without notification, so any later propagation from a would show up as b leaving
    // 0.25.
    b.SetValueNoNotify(0.25f);
    a.SetValue(512.0f / 1023 + 0.00005f);   // within the tolerance: no change, no propagation
    EXPECT_FLOAT_EQ(b.Value(), 0.25f);
}

TEST(X32Tree, QueryNeedsARoot)
{
    // An object with no parent has no root to send through, so Query throws an internal error
    // instead of sending.
    TX32Int orphan(nullptr, QStringLiteral("x"));
    try {
        orphan.Query();
        ADD_FAILURE() << "no exception";
    } catch (const EX32Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Internal Error: FX32 object not found"));
    }
    TX32Basic root;
    QStringList sent;
    root.OnSendPacketToServer = [&](TX32Basic*, const TOSCMessage& m) { sent.append(m.Address() + m.TypeTags()); };
    root.GetChannel(3)->Mix()->Fader()->Query();
    // A query goes out as the bare address with an empty type tag list, which appears as a lone
    // comma after the address.
    EXPECT_EQ(sent, QStringList{"/ch/03/mix/fader,"});
}

TEST(X32Tree, ArraysAndLists)
{
    // Item address parts are padded to the digit count of the upper bound. A bound of 999 gives
    // three digits, so item 7 is 007, while a bound of 8 gives a single digit.
    TX32Array<TX32String> items(nullptr, QStringLiteral("items"), 0, 999);
    EXPECT_EQ(items.GetItem(7)->AddressPart(), QStringLiteral("007"));
    items.GetItem(7)->SetValue(QStringLiteral("seven"));
    // Lookup accepts both the padded and unpadded forms. 1000 lies past the bound, and a bare
    // slash returns the array itself.
    EXPECT_EQ(items.GetValue(QStringLiteral("/007")).ValueS, QStringLiteral("seven"));
    EXPECT_EQ(items.GetValue(QStringLiteral("/7")).ValueS, QStringLiteral("seven"));
    EXPECT_EQ(items.GetObjectFromAddress(QStringLiteral("/1000")), nullptr);
    EXPECT_EQ(items.GetObjectFromAddress(QStringLiteral("/")), &items);
    TX32BoolArray small(nullptr, QStringLiteral("b"), 1, 8);
    EXPECT_EQ(small.GetItem(1)->AddressPart(), QStringLiteral("1"));
    // Array text has one value per item, separated by spaces. Text with fewer values than items
    // throws.
    small.SetValueAsString(QStringLiteral("ON OFF ON OFF ON OFF ON OFF"));
    EXPECT_EQ(small.GetValueAsString(), QStringLiteral("ON OFF ON OFF ON OFF ON OFF"));
    EXPECT_THROW(small.SetValueAsString(QStringLiteral("ON")), EX32Exception);
    TX32BoolArray negative(nullptr, QStringLiteral("n"), -2, 10);
    // With a negative lower bound the minus sign precedes two digits, giving -02 for an upper
    // bound of 10.
    EXPECT_EQ(negative.GetItem(-2)->AddressPart(), QStringLiteral("-02"));

    TX32ArrayChLink links(nullptr, QStringLiteral("chlink"), 1, 32);
    // The link array of 1 to 32 names pairs: 1-2 is item 0 and 3-4 is item 1. Neither 2-3 nor 3-5
    // is a pair of this array, so both resolve to nothing.
    EXPECT_EQ(links.GetObjectFromAddress(QStringLiteral("3-4")), links.GetItem(1));
    EXPECT_EQ(links.GetObjectFromAddress(QStringLiteral("2-3")), nullptr);
    EXPECT_EQ(links.GetObjectFromAddress(QStringLiteral("3-5")), nullptr);
    // A single ON cannot set the link array's text.
    EXPECT_THROW(links.SetValueAsString(QStringLiteral("ON")), EX32Exception);

    TX32ObjectList list(nullptr, QStringLiteral("list"), true);
    list.Add(new TX32Int(&list, QStringLiteral("one")));
    EXPECT_EQ(list.GetObjectFromAddress(QStringLiteral("one")), list.GetItem(0));
    // An index past the end returns null rather than throwing.
    EXPECT_EQ(list.GetItem(1), nullptr);
}

// Every node of a tree is freed exactly once, also a channel that was never initialised.
TEST(X32Tree, EveryNodeFreedOnce)
{
    // The count of live TX32Object instances before the scope. Comparing it after the scope proves
    // the root, the parentless channels and the registry freed everything they made.
    const int64_t before = TX32Object::LiveCount();
    {
        TX32Basic root;
        // A full root holds more than 5000 nodes, so a leak anywhere in it shows in the final
        // count.
        EXPECT_GT(TX32Object::LiveCount() - before, 5000);
        TChannel lonely(nullptr, QStringLiteral("ch/99"), 99);
        TChannelMtx matrix(nullptr, QStringLiteral("mtx/09"), 99);
        // Whatever SetMixCount(3) creates or discards is included in the final count.
        root.GetChannel(1)->Mix()->SetMixCount(3);
        TX32RegisteredItems registry;
        registry.Add(QStringLiteral("a"), oscInteger, new TX32Int(nullptr, QStringLiteral("a")));
        registry.Add(QStringLiteral("a"), oscInteger, new TX32Int(nullptr, QStringLiteral("a")));
        registry.Add(QStringLiteral("b"), oscInteger, new TX32Int(nullptr, QStringLiteral("b")));
        EXPECT_TRUE(registry.HasItem(QStringLiteral("a")));
        EXPECT_FALSE(registry.HasItem(QStringLiteral("A")));
        // After two entries named a and one named b, FreeItem("a") leaves a count of 1, so it
        // removes and frees every entry with that name. HasItem compares names case sensitively.
        registry.FreeItem(QStringLiteral("a"));
        EXPECT_EQ(registry.Count(), 1);
        registry.FreeAll();
        EXPECT_EQ(registry.Count(), 0);
    }
    EXPECT_EQ(TX32Object::LiveCount(), before);
}
