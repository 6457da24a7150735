/*
 * Builds the console's parameter tree. Each node's constructor makes its value children through
 * the Make helpers, which pass ownership to the node through Own, and registers them in the order
 * its node text lists them. Addresses resolve from the top down: GetValue and SetValue first try
 * the registered children through TX32Object, and only when that gives nil or false do the
 * equaliser, mix and channel nodes cut one address component and forward the rest to a numbered
 * band, a numbered send or a named member. TChannelList maps a full address to one of 72 channels
 * by kind and number and hands the remainder on. Channel constructors create their members, but
 * only Initialize registers them.
 */
#include "Remote/X32Mixer.h"

#include "Units/NumberConversions.h"
#include "Units/TextUtils.h"

namespace Remote {

namespace {

// Pads the magnitude to at least two digits and then puts the sign in front, so 7 gives "07", -3
// gives "-03" and 123 stays "123". Negating as int64_t keeps the lowest int from overflowing.
QString TwoDigits(int number)
{
    QString text = QString::number(number < 0 ? -int64_t(number) : number).rightJustified(2, u'0');
    if (number < 0)
        text.prepend(u'-');
    return text;
}

// An integer literal's value, or false.
bool IntegerOf(const QString& text, int64_t& value)
{
    // Every caller range-checks value after a true result, so an empty or non-numeric component
    // falls through to nil or false there.
    return IsIntegerString(text) && TryStrToInt64Ex(text, value);
}

} // namespace

// ---- Node helpers ------------------------------------------------------------------------------

TX32Node::~TX32Node()
{
    // The registry is cleared before any child is deleted so that no entry is left pointing at
    // freed memory. Children are then deleted newest first, the reverse of their creation order.
    FRegisteredItems.Clear();
    for (auto it = FOwned.rbegin(); it != FOwned.rend(); ++it)
        delete *it;
}

TX32Enum* TX32Node::MakeEnum(const QString& name, const QStringList& texts)
{
    // Like the other Make helpers: create, hand to Own, then configure. Registration is still the
    // caller's job, so a made but unregistered value is owned and freed but never appears in the
    // node text.
    TX32Enum* value = Own(new TX32Enum(this, name));
    value->SetEnumValues(texts);
    return value;
}

TX32Float* TX32Node::MakeLin(const QString& name, float min, float max, float step)
{
    TX32Float* value = Own(new TX32Float(this, name));
    value->SetLinf(min, max, step);
    return value;
}

TX32Float* TX32Node::MakeLog(const QString& name, float min, float max, int steps)
{
    TX32Float* value = Own(new TX32Float(this, name));
    value->SetLogF(min, max, steps);
    return value;
}

TX32Float* TX32Node::MakeLevel(const QString& name, int steps)
{
    TX32Float* value = Own(new TX32Float(this, name));
    value->SetLevelType(steps);
    return value;
}

void TX32Node::FreeOwned(TX32Object* child)
{
    // The child is also dropped from FOwned so that the destructor does not delete it a second
    // time.
    FRegisteredItems.Remove(child);
    std::erase(FOwned, child);
    delete child;
}

// ---- Nodes -------------------------------------------------------------------------------------

TX32ChannelConfig::TX32ChannelConfig(TX32Object* parent, const QString& addressPart, bool hasSource)
    : TX32Node(parent, addressPart)
{
    FName = MakeString(QStringLiteral("name"));
    FIcon = MakeInt(QStringLiteral("icon"));
    FColor = Own(new TX32Color(this, QStringLiteral("color")));
    if (hasSource)
        FSource = MakeInt(QStringLiteral("source"));
    // Registration order name, icon, color, source is the order of the node text; source is only
    // created when hasSource is true.
    FRegisteredItems.AddItems({FName, FIcon, FColor, FSource});
}

TX32ChannelDelay::TX32ChannelDelay(TX32Object* parent, const QString& addressPart) : TX32Node(parent, addressPart)
{
    F_On = MakeBool(QStringLiteral("on"));
    FTime = MakeLin(QStringLiteral("time"), 0.3f, 500, 0.1f);
    FRegisteredItems.AddItems({F_On, FTime});
}

TX32ChannelPreAmp::TX32ChannelPreAmp(TX32Object* parent, const QString& addressPart, bool hasTrim,
                                     bool hasInvert, bool hasHP)
    : TX32Node(parent, addressPart)
{
    // Each flag adds its own values. A matrix preamp (false, true, false) ends up with invert
    // only, and an aux-input preamp has trim and invert but no high-pass values.
    if (hasTrim)
        FTrim = MakeLin(QStringLiteral("trim"), -18, 18, 0.25f);
    if (hasInvert)
        FInvert = MakeBool(QStringLiteral("invert"));
    if (hasHP) {
        FHpOn = MakeBool(QStringLiteral("hpon"));
        FHpSlope = MakeEnum(QStringLiteral("hpslope"), {QStringLiteral("12"), QStringLiteral("18"), QStringLiteral("24")});
        FHpf = MakeLog(QStringLiteral("hpf"), 20, 400, 101);
    }
    FRegisteredItems.AddItems({FTrim, FInvert, FHpOn, FHpSlope, FHpf});
}

TX32Filter::TX32Filter(TX32Object* parent, const QString& addressPart) : TX32Node(parent, addressPart)
{
    F_On = MakeBool(QStringLiteral("on"));
    F_Type = MakeEnum(QStringLiteral("type"),
                      {QStringLiteral("LC6"), QStringLiteral("LC12"), QStringLiteral("HC6"), QStringLiteral("HC12"),
                       QStringLiteral("1.0"), QStringLiteral("2.0"), QStringLiteral("3.0"), QStringLiteral("5.0"),
                       QStringLiteral("10.0")});
    FF = MakeLog(QStringLiteral("f"), 20, 20000, 201);
    FRegisteredItems.AddItems({F_On, F_Type, FF});
}

TX32ChannelGate::TX32ChannelGate(TX32Object* parent, const QString& addressPart) : TX32Node(parent, addressPart)
{
    // The gate keeps no fields. Its values and its filter are owned here but are reachable only
    // through the registry, by address.
    FRegisteredItems.AddItems({
        MakeBool(QStringLiteral("on")),
        MakeEnum(QStringLiteral("mode"), {QStringLiteral("EXP2"), QStringLiteral("EXP3"), QStringLiteral("EXP4"),
                                          QStringLiteral("GATE"), QStringLiteral("DUCK")}),
        MakeLin(QStringLiteral("thr"), -80, 0, 0.5f),
        MakeLin(QStringLiteral("range"), 3, 60, 1),
        MakeLin(QStringLiteral("attack"), 0, 120, 1),
        MakeLog(QStringLiteral("hold"), 0.02f, 2000, 101),
        MakeLog(QStringLiteral("release"), 5, 4000, 101),
        MakeInt(QStringLiteral("keysrc")),
        Own(new TX32Filter(this, QStringLiteral("filter"))),
    });
}

TX32Dyn::TX32Dyn(TX32Object* parent, const QString& addressPart, bool hasKeySrc) : TX32Node(parent, addressPart)
{
    // Values are made into locals in node-text order. Key source is only created when hasKeySrc is
    // true and sits between pos and mix; matrix and main dynamics pass false.
    TX32Bool* on = MakeBool(QStringLiteral("on"));
    FMode = MakeEnum(QStringLiteral("mode"), {QStringLiteral("COMP"), QStringLiteral("EXP")});
    TX32Enum* det = MakeEnum(QStringLiteral("det"), {QStringLiteral("PEAK"), QStringLiteral("RMS")});
    TX32Enum* env = MakeEnum(QStringLiteral("env"), {QStringLiteral("LIN"), QStringLiteral("LOG")});
    TX32Float* thr = MakeLin(QStringLiteral("thr"), -60, 0, 0.5f);
    TX32Enum* ratio = MakeEnum(QStringLiteral("ratio"),
                               {QStringLiteral("1.1"), QStringLiteral("1.3"), QStringLiteral("1.5"), QStringLiteral("2.0"),
                                QStringLiteral("2.5"), QStringLiteral("3.0"), QStringLiteral("4.0"), QStringLiteral("5.0"),
                                QStringLiteral("7.0"), QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("100")});
    TX32Float* knee = MakeLin(QStringLiteral("knee"), 0, 5, 1);
    TX32Float* mgain = MakeLin(QStringLiteral("mgain"), 0, 24, 0.5f);
    TX32Float* attack = MakeLin(QStringLiteral("attack"), 0, 120, 1);
    TX32Float* hold = MakeLog(QStringLiteral("hold"), 0.02f, 2000, 101);
    TX32Float* release = MakeLog(QStringLiteral("release"), 5, 4000, 101);
    TX32Enum* pos = MakeEnum(QStringLiteral("pos"), {QStringLiteral("PRE"), QStringLiteral("POST")});
    if (hasKeySrc)
        FKeySrc = MakeInt(QStringLiteral("keysrc"));
    TX32Float* mix = MakeLin(QStringLiteral("mix"), 0, 100, 5);
    TX32Bool* autoTime = MakeBool(QStringLiteral("auto"));
    TX32Filter* filter = Own(new TX32Filter(this, QStringLiteral("filter")));
    FRegisteredItems.AddItems({on, FMode, det, env, thr, ratio, knee, mgain, attack, hold, release, pos, FKeySrc, mix,
                               autoTime, filter});
}

TX32Int* TX32Dyn::KeySrc() const
{
    // Throws rather than returning nil, so code that reaches a matrix or main channel's dynamics
    // must not call this.
    if (!FKeySrc)
        throw EX32Exception(QStringLiteral("This X32Dyn does not support KeySrc."));
    return FKeySrc;
}

TX32ChannelInsert::TX32ChannelInsert(TX32Object* parent, const QString& addressPart) : TX32Node(parent, addressPart)
{
    // Unlike the other on values, an insert's on is an enum with the texts OFF and ON.
    F_On = MakeEnum(QStringLiteral("on"), {QStringLiteral("OFF"), QStringLiteral("ON")});
    TX32Enum* pos = MakeEnum(QStringLiteral("pos"), {QStringLiteral("PRE"), QStringLiteral("POST")});
    // Builds 23 selections: OFF, then FX1L, FX1R … FX8L, FX8R, then AUX1 … AUX6. Index 1 is FX1L,
    // index 16 is FX8R and index 17 is AUX1.
    QStringList selections{QStringLiteral("OFF")};
    for (int fx = 1; fx <= 8; ++fx)
        selections << QStringLiteral("FX%1L").arg(fx) << QStringLiteral("FX%1R").arg(fx);
    for (int aux = 1; aux <= 6; ++aux)
        selections << QStringLiteral("AUX%1").arg(aux);
    TX32Enum* sel = MakeEnum(QStringLiteral("sel"), selections);
    FRegisteredItems.AddItems({F_On, pos, sel});
}

TX32ChannelGroup::TX32ChannelGroup(TX32Object* parent, const QString& addressPart) : TX32Node(parent, addressPart)
{
    // The DCA set is limited to 8 bits and the mute-group set to 6.
    FDca = Own(new TX32BitSet(this, QStringLiteral("dca")));
    FDca->SetMaxBitCount(8);
    FMute = Own(new TX32BitSet(this, QStringLiteral("mute")));
    FMute->SetMaxBitCount(6);
    FRegisteredItems.AddItems({FDca, FMute});
}

TGenericChannelAutoMix::TGenericChannelAutoMix(TX32Object* parent, const QString& addressPart)
    : TX32Node(parent, addressPart)
{
    FRegisteredItems.AddItems({MakeEnum(QStringLiteral("group"), {QStringLiteral("OFF"), QStringLiteral("X"), QStringLiteral("Y")}),
                               MakeLin(QStringLiteral("weight"), -12, 12, 0.5f)});
}

TX32EqDetail::TX32EqDetail(TX32Object* parent, const QString& addressPart) : TX32Node(parent, addressPart)
{
    FType = MakeEnum(QStringLiteral("type"), {QStringLiteral("LCut"), QStringLiteral("LShv"), QStringLiteral("PEQ"),
                                              QStringLiteral("VEQ"), QStringLiteral("HShv"), QStringLiteral("HCut")});
    FF = MakeLog(QStringLiteral("f"), 20, 20000, 201);
    FG = MakeLin(QStringLiteral("g"), -15, 15, 0.25f);
    FQ = MakeLog(QStringLiteral("q"), 10, 0.3f, 72);
    FRegisteredItems.AddItems({FType, FF, FG, FQ});
}

TX32Eq::TX32Eq(TX32Object* parent, const QString& addressPart, int eqCount) : TX32Node(parent, addressPart)
{
    // Bands are registered before on, each under its number text "1" … eqCount, so the node text
    // lists the bands first and the on value last.
    F_On = MakeBool(QStringLiteral("on"));
    for (int band = 1; band <= eqCount; ++band) {
        TX32EqDetail* detail = Own(new TX32EqDetail(this, QString::number(band)));
        FEqDetails.push_back(detail);
        FRegisteredItems.Add(detail->AddressPart(), oscObject, detail);
    }
    FRegisteredItems.Add(F_On->AddressPart(), oscInteger, F_On);
}

TX32EqDetail* TX32Eq::GetEqDetail(int index) const
{
    // Bands are 1-based: 0, a negative index or one past eqCount gives nil.
    return index >= 1 && index <= int(FEqDetails.size()) ? FEqDetails[size_t(index - 1)] : nullptr;
}

TOSCValue TX32Eq::GetValue(const QString& address)
{
    // Registered children answer first. Only when their answer is nil is the first component cut
    // from a copy of the address and read as a band number, e.g. "2/g" selects FEqDetails[1],
    // which is then asked for "g".
    TOSCValue value = TX32Object::GetValue(address);
    if (value.ValueType != oscNil)
        return value;
    QString rest = address;
    int64_t band = 0;
    if (IntegerOf(CutFirstComponent(rest), band) && band >= 1 && band <= int64_t(FEqDetails.size()))
        return FEqDetails[size_t(band - 1)]->GetValue(rest);
    return EmptyValue();
}

bool TX32Eq::SetValue(const QString& address, const TOSCMessage& message)
{
    // Same fallback as GetValue. The result is false when neither the registry nor a band in range
    // takes the message.
    if (TX32Object::SetValue(address, message))
        return true;
    QString rest = address;
    int64_t band = 0;
    if (IntegerOf(CutFirstComponent(rest), band) && band >= 1 && band <= int64_t(FEqDetails.size()))
        return FEqDetails[size_t(band - 1)]->SetValue(rest, message);
    return false;
}

// The address part is TwoDigits(id), so send 1 is "01" and send 12 is "12".
TX32MixSend::TX32MixSend(TX32Object* parent, int id) : TX32Node(parent, TwoDigits(id)), FID(id)
{
    F_on = MakeBool(QStringLiteral("on"));
    // Defaults are stored with SetValueNoNotify, so constructing a send raises no change.
    F_on->SetValueNoNotify(true);
    FLevel = MakeLevel(QStringLiteral("level"), 161);
    FPan = MakeLin(QStringLiteral("pan"), -100, 100, 2);
    FPan->SetValueNoNotify(0.5f);
    FTyp = MakeEnum(QStringLiteral("type"), {QStringLiteral("IN/LC"), QStringLiteral("<-EQ"), QStringLiteral("EQ->"),
                                             QStringLiteral("PRE"), QStringLiteral("POST"), QStringLiteral("GRP")});
    // Only odd-numbered sends register pan and type. Even sends still own both, but leave them out
    // of their node text and registry, so send 2 lists only on and level.
    FRegisteredItems.AddItems({F_on, FLevel});
    if (id % 2 != 0)
        FRegisteredItems.AddItems({FPan, FTyp});
}

TX32Mix::TX32Mix(TX32Object* parent, const QString& addressPart, TChannelKind kind) : TX32Node(parent, addressPart)
{
    // Input, aux-in, fx-return and bus mixes get st, mono and mlevel; pan also goes to main
    // stereo. Matrix and main mono keep only on and fader.
    const bool strip = kind == TChannelKind::Input || kind == TChannelKind::AuxIn || kind == TChannelKind::Fxrtn
        || kind == TChannelKind::Bus;
    F_On = MakeBool(QStringLiteral("on"));
    F_On->SetValueNoNotify(true);
    FFader = MakeLevel(QStringLiteral("fader"), 1024);
    if (strip)
        FSt = MakeBool(QStringLiteral("st"));
    if (strip || kind == TChannelKind::MainStereo)
        FPan = MakeLin(QStringLiteral("pan"), -100, 100, 2);
    if (strip) {
        FMono = MakeBool(QStringLiteral("mono"));
        FMLevel = MakeLevel(QStringLiteral("mlevel"), 161);
    }
    FRegisteredItems.AddItems({F_On, FFader, FSt, FPan, FMono, FMLevel});
}

TX32Mix::~TX32Mix()
{
    // Sends are created with new but never passed to Own, so ~TX32Node would not free them.
    // Emptying the list here unregisters and deletes them before the base destructor runs.
    SetMixCount(0);
}

TX32MixSend* TX32Mix::GetMixes(int index) const
{
    return index >= 1 && index <= MixCount() ? FMixes[size_t(index - 1)] : nullptr;
}

void TX32Mix::SetMixCount(int count)
{
    // The swap leaves FMixes empty while the old sends are unregistered and deleted. Then count
    // new sends, numbered 1 … count, are made and registered. Every value held by an old send is
    // lost, even when the count is unchanged, and a count of 0 or less leaves no sends.
    std::vector<TX32MixSend*> old;
    old.swap(FMixes);
    for (TX32MixSend* send : old) {
        FRegisteredItems.Remove(send);
        delete send;
    }
    for (int i = 1; i <= count; ++i) {
        auto* send = new TX32MixSend(this, i);
        FMixes.push_back(send);
        FRegisteredItems.Add(send->AddressPart(), oscObject, send);
    }
}

TX32MixSend* TX32Mix::SendOf(QString& rest) const
{
    int64_t number = 0;
    if (IntegerOf(CutFirstComponent(rest), number) && number >= 1 && number <= MixCount())
        return FMixes[size_t(number - 1)];
    return nullptr;
}

TOSCValue TX32Mix::GetValue(const QString& address)
{
    TOSCValue value = TX32Object::GetValue(address);
    if (value.ValueType != oscNil)
        return value;
    QString rest = address;
    TX32MixSend* send = SendOf(rest);
    return send ? send->GetValue(rest) : EmptyValue();
}

bool TX32Mix::SetValue(const QString& address, const TOSCMessage& message)
{
    if (TX32Object::SetValue(address, message))
        return true;
    QString rest = address;
    TX32MixSend* send = SendOf(rest);
    return send && send->SetValue(rest, message);
}

// ---- Channels ----------------------------------------------------------------------------------

TGenericChannel::TGenericChannel(TX32Object* parent, const QString& addressPart, int id, TChannelKind kind)
    : TX32Node(parent, addressPart), FID(id), FKind(kind)
{
    // Input, aux-in and fx-return channels get 4 EQ bands and all others 6. Config has a source
    // only on input and aux in, and grp exists only for the four-band kinds and bus.
    const bool fourBands = kind == TChannelKind::Input || kind == TChannelKind::AuxIn || kind == TChannelKind::Fxrtn;
    FMix = Own(new TX32Mix(this, QStringLiteral("mix"), kind));
    FEQ = Own(new TX32Eq(this, QStringLiteral("eq"), fourBands ? 4 : 6));
    FConfig = Own(new TX32ChannelConfig(this, QStringLiteral("config"),
                                        kind == TChannelKind::Input || kind == TChannelKind::AuxIn));
    if (fourBands || kind == TChannelKind::Bus)
        FGrp = Own(new TX32ChannelGroup(this, QStringLiteral("grp")));
}

// Only config, mix and eq are found by name. Every other member is reachable by address only
// through the registry, once Initialize has run.
TX32Object* TGenericChannel::MemberByName(const QString& name) const
{
    if (name == QStringLiteral("config"))
        return FConfig;
    if (name == QStringLiteral("mix"))
        return FMix;
    if (name == QStringLiteral("eq"))
        return FEQ;
    return nullptr;
}

TOSCValue TGenericChannel::GetValue(const QString& address)
{
    TOSCValue value = TX32Object::GetValue(address);
    if (value.ValueType != oscNil)
        return value;
    QString rest = address;
    // The fallback after the registry: the first component picks a named member, and the remainder
    // of the address goes to that member.
    TX32Object* member = MemberByName(CutFirstComponent(rest));
    return member ? member->GetValue(rest) : EmptyValue();
}

bool TGenericChannel::SetValue(const QString& address, const TOSCMessage& message)
{
    if (TX32Object::SetValue(address, message))
        return true;
    QString rest = address;
    TX32Object* member = MemberByName(CutFirstComponent(rest));
    return member && member->SetValue(rest, message);
}

TChannel::TChannel(TX32Object* parent, const QString& addressPart, int id)
    : TGenericChannel(parent, addressPart, id, TChannelKind::Input)
{
    FDelay = Own(new TX32ChannelDelay(this, QStringLiteral("delay")));
    FPreAmp = Own(new TX32ChannelPreAmp(this, QStringLiteral("preamp"), true, true, true));
    FGate = Own(new TX32ChannelGate(this, QStringLiteral("gate")));
    FDyn = Own(new TX32Dyn(this, QStringLiteral("dyn"), true));
    FInsert = Own(new TX32ChannelInsert(this, QStringLiteral("insert")));
    // Inputs, aux inputs and fx returns get 16 sends; buses and both mains get 6; matrices get
    // none.
    FMix->SetMixCount(16);
    FAutoMix = Own(new TGenericChannelAutoMix(this, QStringLiteral("automix")));
    FAutoMix->SetMinFWVersion(3, 4);
}

void TChannel::Initialize()
{
    // Registration order here fixes the channel's node-text order. FGrp exists for this kind
    // because it is an input.
    FRegisteredItems.AddItems({FConfig, FDelay, FPreAmp, FGate, FDyn, FInsert, FEQ, FMix, FGrp, FAutoMix});
}

TChannelAuxIn::TChannelAuxIn(TX32Object* parent, const QString& addressPart, int id)
    : TGenericChannel(parent, addressPart, id, TChannelKind::AuxIn)
{
    // Aux-in preamps have trim and invert but no high-pass.
    FPreAmp = Own(new TX32ChannelPreAmp(this, QStringLiteral("preamp"), true, true, false));
    FMix->SetMixCount(16);
}

void TChannelAuxIn::Initialize()
{
    FRegisteredItems.AddItems({FConfig, FPreAmp, FEQ, FMix, FGrp});
}

TChannelFxrtn::TChannelFxrtn(TX32Object* parent, const QString& addressPart, int id)
    : TGenericChannel(parent, addressPart, id, TChannelKind::Fxrtn)
{
    // An fx return adds nothing to the generic members apart from its 16 sends.
    FMix->SetMixCount(16);
}

void TChannelFxrtn::Initialize()
{
    FRegisteredItems.AddItems({FConfig, FEQ, FMix, FGrp});
}

TChannelBus::TChannelBus(TX32Object* parent, const QString& addressPart, int id)
    : TGenericChannel(parent, addressPart, id, TChannelKind::Bus)
{
    FDyn = Own(new TX32Dyn(this, QStringLiteral("dyn"), true));
    FInsert = Own(new TX32ChannelInsert(this, QStringLiteral("insert")));
    FMix->SetMixCount(6);
}

void TChannelBus::Initialize()
{
    FRegisteredItems.AddItems({FConfig, FDyn, FInsert, FEQ, FMix, FGrp});
}

TChannelMtx::TChannelMtx(TX32Object* parent, const QString& addressPart, int id)
    : TGenericChannel(parent, addressPart, id, TChannelKind::Mtx)
{
    // A matrix has an invert-only preamp, dynamics without key source and no sends. It has no grp,
    // so Initialize leaves it out.
    FPreAmp = Own(new TX32ChannelPreAmp(this, QStringLiteral("preamp"), false, true, false));
    FDyn = Own(new TX32Dyn(this, QStringLiteral("dyn"), false));
    FInsert = Own(new TX32ChannelInsert(this, QStringLiteral("insert")));
    FMix->SetMixCount(0);
}

void TChannelMtx::Initialize()
{
    FRegisteredItems.AddItems({FConfig, FPreAmp, FDyn, FInsert, FEQ, FMix});
}

TChannelMainStereo::TChannelMainStereo(TX32Object* parent, const QString& addressPart, int id)
    : TGenericChannel(parent, addressPart, id, TChannelKind::MainStereo)
{
    FDyn = Own(new TX32Dyn(this, QStringLiteral("dyn"), false));
    FInsert = Own(new TX32ChannelInsert(this, QStringLiteral("insert")));
    FMix->SetMixCount(6);
}

void TChannelMainStereo::Initialize()
{
    FRegisteredItems.AddItems({FConfig, FDyn, FInsert, FEQ, FMix});
}

TChannelMainMono::TChannelMainMono(TX32Object* parent, const QString& addressPart, int id)
    : TGenericChannel(parent, addressPart, id, TChannelKind::MainMono)
{
    FDyn = Own(new TX32Dyn(this, QStringLiteral("dyn"), false));
    FInsert = Own(new TX32ChannelInsert(this, QStringLiteral("insert")));
    FMix->SetMixCount(6);
}

void TChannelMainMono::Initialize()
{
    FRegisteredItems.AddItems({FConfig, FDyn, FInsert, FEQ, FMix});
}

// ---- Channel list ------------------------------------------------------------------------------

TChannelList::~TChannelList()
{
    // Channels are deleted newest first, the reverse of the order they were added.
    for (auto it = FItems.rbegin(); it != FItems.rend(); ++it)
        delete *it;
}

TGenericChannel* TChannelList::ChannelOf(const QString& address, QString& rest) const
{
    // Strips at most one leading slash, then takes two tokens, kind and number, and leaves the
    // remainder in rest.
    rest = address;
    if (rest.startsWith(u'/'))
        rest.remove(0, 1);
    const QString kind = FetchToken(rest, u'/');
    const QString numberText = FetchToken(rest, u'/');
    // Index layout: ch 1–32 map to 0–31, auxin 1–8 to 32–39, fxrtn 1–8 to 40–47, bus 1–16 to
    // 48–63, mtx 1–6 to 64–69, main st to 70 and main m to 71. For example, "/bus/03/…" gives n 3,
    // so 3 + 47 = 50.
    int index = -1;
    if (kind == QStringLiteral("main")) {
        if (numberText == QStringLiteral("st"))
            index = 70;
        else if (numberText == QStringLiteral("m"))
            index = 71;
    } else {
        int64_t n = 0;
        // A number that is not an integer becomes 0, which no range accepts, so the address names
        // no channel.
        if (!IntegerOf(numberText, n))
            n = 0;
        if (kind == QStringLiteral("ch") && n >= 1 && n <= 32)
            index = int(n - 1);
        else if (kind == QStringLiteral("auxin") && n >= 1 && n <= 8)
            index = int(n + 31);
        else if (kind == QStringLiteral("fxrtn") && n >= 1 && n <= 8)
            index = int(n + 39);
        else if (kind == QStringLiteral("bus") && n >= 1 && n <= 16)
            index = int(n + 47);
        else if (kind == QStringLiteral("mtx") && n >= 1 && n <= 6)
            index = int(n + 63);
    }
    // Also covers a list that does not yet hold an entry at the computed index, e.g. while the
    // root is still adding channels.
    if (index < 0 || index >= Count())
        return nullptr;
    return FItems[size_t(index)];
}

TX32Object* TChannelList::GetObject(const QString& address) const
{
    QString rest;
    TGenericChannel* channel = ChannelOf(address, rest);
    // The channel resolves the remainder itself; an unknown channel gives nil without any further
    // lookup.
    return channel ? channel->GetObjectFromAddress(rest) : nullptr;
}

bool TChannelList::SetValue(const QString& address, const TOSCMessage& message) const
{
    QString rest;
    TGenericChannel* channel = ChannelOf(address, rest);
    // False either when no channel matches or when the channel does not take the message.
    return channel && channel->SetValue(rest, message);
}

} // namespace Remote
