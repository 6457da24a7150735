// The parameter model of a 32-channel mixing console: the seven channel classes, the nodes they
// are made of (config, delay, preamp, gate, dynamics, filter, insert, equaliser, mix with its
// sends, groups, automix) and the list of the 72 channels.
//
// Each node owns every child it creates, registered or not, and frees it in its destructor; a
// node's registration order is the order of the values in its node text. A channel registers
// its members only in Initialize (the root calls it once all channels exist), but owns them from
// its constructor on. Values are only held: nothing in the program reads them but OSC clients.
#pragma once

#include "Remote/X32Values.h"

#include <initializer_list>
#include <vector>

namespace Remote {

// A node that owns the children it makes.
class TX32Node : public TX32Object {
public:
    using TX32Object::TX32Object;
    ~TX32Node() override;

protected:
    template <typename T>
    T* Own(T* child)
    {
        FOwned.push_back(child);
        return child;
    }
    TX32Bool* MakeBool(const QString& name) { return Own(new TX32Bool(this, name)); }
    TX32Int* MakeInt(const QString& name) { return Own(new TX32Int(this, name)); }
    TX32String* MakeString(const QString& name) { return Own(new TX32String(this, name)); }
    TX32Enum* MakeEnum(const QString& name, const QStringList& texts);
    TX32Float* MakeLin(const QString& name, float min, float max, float step);
    TX32Float* MakeLog(const QString& name, float min, float max, int steps);
    TX32Float* MakeLevel(const QString& name, int steps);
    // Frees and forgets one owned child (and its registry entries).
    void FreeOwned(TX32Object* child);

private:
    std::vector<TX32Object*> FOwned;
};

enum class TChannelKind : uint8_t { Input, AuxIn, Fxrtn, Bus, Mtx, MainStereo, MainMono };

class TX32ChannelConfig : public TX32Node {
public:
    TX32ChannelConfig(TX32Object* parent, const QString& addressPart, bool hasSource);
    QString X32ClassName() const override { return QStringLiteral("TX32ChannelConfig"); }
    TX32String* Name() const { return FName; }
    TX32Int* Icon() const { return FIcon; }
    TX32Color* Color() const { return FColor; }
    TX32Int* Source() const { return FSource; }

private:
    TX32String* FName;
    TX32Int* FIcon;
    TX32Color* FColor;
    TX32Int* FSource = nullptr;
};

class TX32ChannelDelay : public TX32Node {
public:
    TX32ChannelDelay(TX32Object* parent, const QString& addressPart);
    TX32Bool* _On() const { return F_On; }
    TX32Float* Time() const { return FTime; }

private:
    TX32Bool* F_On;
    TX32Float* FTime;
};

class TX32ChannelPreAmp : public TX32Node {
public:
    TX32ChannelPreAmp(TX32Object* parent, const QString& addressPart, bool hasTrim, bool hasInvert, bool hasHP);
    TX32Float* Trim() const { return FTrim; }
    TX32Bool* Invert() const { return FInvert; }
    TX32Float* Hpf() const { return FHpf; }

private:
    TX32Float* FTrim = nullptr;
    TX32Bool* FInvert = nullptr;
    TX32Bool* FHpOn = nullptr;
    TX32Enum* FHpSlope = nullptr;
    TX32Float* FHpf = nullptr;
};

class TX32Filter : public TX32Node {
public:
    TX32Filter(TX32Object* parent, const QString& addressPart);
    TX32Bool* _On() const { return F_On; }
    TX32Enum* _Type() const { return F_Type; }
    TX32Float* f() const { return FF; }

private:
    TX32Bool* F_On;
    TX32Enum* F_Type;
    TX32Float* FF;
};

class TX32ChannelGate : public TX32Node {
public:
    TX32ChannelGate(TX32Object* parent, const QString& addressPart);
};

class TX32Dyn : public TX32Node {
public:
    TX32Dyn(TX32Object* parent, const QString& addressPart, bool hasKeySrc);
    // Raises "This X32Dyn does not support KeySrc." on a node without key source.
    TX32Int* KeySrc() const;
    TX32Enum* Mode() const { return FMode; }

private:
    TX32Enum* FMode;
    TX32Int* FKeySrc = nullptr;
};

class TX32ChannelInsert : public TX32Node {
public:
    TX32ChannelInsert(TX32Object* parent, const QString& addressPart);
    TX32Enum* _On() const { return F_On; }

private:
    TX32Enum* F_On;
};

class TX32ChannelGroup : public TX32Node {
public:
    TX32ChannelGroup(TX32Object* parent, const QString& addressPart);
    TX32BitSet* Dca() const { return FDca; }
    TX32BitSet* Mute() const { return FMute; }

private:
    TX32BitSet* FDca;
    TX32BitSet* FMute;
};

class TGenericChannelAutoMix : public TX32Node {
public:
    TGenericChannelAutoMix(TX32Object* parent, const QString& addressPart);
};

class TX32EqDetail : public TX32Node {
public:
    TX32EqDetail(TX32Object* parent, const QString& addressPart);
    TX32Enum* type_() const { return FType; }
    TX32Float* F() const { return FF; }
    TX32Float* G() const { return FG; }
    TX32Float* Q() const { return FQ; }

private:
    TX32Enum* FType;
    TX32Float* FF;
    TX32Float* FG;
    TX32Float* FQ;
};

class TX32Eq : public TX32Node {
public:
    TX32Eq(TX32Object* parent, const QString& addressPart, int eqCount);
    QString X32ClassName() const override { return QStringLiteral("TX32Eq"); }
    TX32Bool* _On() const { return F_On; }
    TX32EqDetail* GetEqDetail(int index) const;
    TOSCValue GetValue(const QString& address) override;
    bool SetValue(const QString& address, const TOSCMessage& message) override;

private:
    TX32Bool* F_On;
    std::vector<TX32EqDetail*> FEqDetails;
};

class TX32MixSend : public TX32Node {
public:
    TX32MixSend(TX32Object* parent, int id);
    TX32Bool* _on() const { return F_on; }
    TX32Float* Level() const { return FLevel; }
    TX32Float* Pan() const { return FPan; }
    TX32Enum* Typ() const { return FTyp; }
    int ID() const { return FID; }

private:
    TX32Float* FLevel;
    TX32Float* FPan;
    TX32Enum* FTyp;
    TX32Bool* F_on;
    int FID;
};

class TX32Mix : public TX32Node {
public:
    TX32Mix(TX32Object* parent, const QString& addressPart, TChannelKind kind);
    ~TX32Mix() override;
    QString X32ClassName() const override { return QStringLiteral("TX32Mix"); }
    TX32Bool* _On() const { return F_On; }
    TX32Float* Fader() const { return FFader; }
    TX32Bool* St() const { return FSt; }
    TX32Float* Pan() const { return FPan; }
    TX32Bool* Mono() const { return FMono; }
    TX32Float* MLevel() const { return FMLevel; }
    // Send index (1-based) or nil.
    TX32MixSend* GetMixes(int index) const;
    int MixCount() const { return int(FMixes.size()); }
    void SetMixCount(int count);

    TOSCValue GetValue(const QString& address) override;
    bool SetValue(const QString& address, const TOSCMessage& message) override;

private:
    TX32MixSend* SendOf(QString& rest) const;

    std::vector<TX32MixSend*> FMixes;
    TX32Bool* F_On;
    TX32Float* FFader;
    TX32Float* FPan = nullptr;
    TX32Float* FMLevel = nullptr;
    TX32Bool* FMono = nullptr;
    TX32Bool* FSt = nullptr;
};

// One channel strip; its index in the root's list is its ID.
class TGenericChannel : public TX32Node {
public:
    TGenericChannel(TX32Object* parent, const QString& addressPart, int id, TChannelKind kind);
    // Registers the members in the class's order; called once by the root.
    virtual void Initialize() = 0;

    TX32Mix* Mix() const { return FMix; }
    int ID() const { return FID; }
    TX32Eq* EQ() const { return FEQ; }
    TX32ChannelConfig* Config() const { return FConfig; }
    TX32ChannelGroup* Grp() const { return FGrp; }
    TChannelKind Kind() const { return FKind; }

    TOSCValue GetValue(const QString& address) override;
    bool SetValue(const QString& address, const TOSCMessage& message) override;

protected:
    TX32Object* MemberByName(const QString& name) const;

    TX32Mix* FMix;
    int FID;
    TX32Eq* FEQ;
    TX32ChannelConfig* FConfig;
    TX32ChannelGroup* FGrp = nullptr;
    TChannelKind FKind;
    TX32ChannelPreAmp* FPreAmp = nullptr;
    TX32Dyn* FDyn = nullptr;
    TX32ChannelInsert* FInsert = nullptr;
    TX32ChannelDelay* FDelay = nullptr;
    TX32ChannelGate* FGate = nullptr;
    TGenericChannelAutoMix* FAutoMix = nullptr;
};

class TChannel : public TGenericChannel {
public:
    TChannel(TX32Object* parent, const QString& addressPart, int id);
    QString X32ClassName() const override { return QStringLiteral("TChannel"); }
    void Initialize() override;
    TX32ChannelPreAmp* PreAmp() const { return FPreAmp; }
    TX32Dyn* Dyn() const { return FDyn; }
    TGenericChannelAutoMix* AutoMix() const { return FAutoMix; }
};

class TChannelAuxIn : public TGenericChannel {
public:
    TChannelAuxIn(TX32Object* parent, const QString& addressPart, int id);
    QString X32ClassName() const override { return QStringLiteral("TChannelAuxIn"); }
    void Initialize() override;
};

class TChannelFxrtn : public TGenericChannel {
public:
    TChannelFxrtn(TX32Object* parent, const QString& addressPart, int id);
    QString X32ClassName() const override { return QStringLiteral("TChannelFxrtn"); }
    void Initialize() override;
};

class TChannelBus : public TGenericChannel {
public:
    TChannelBus(TX32Object* parent, const QString& addressPart, int id);
    QString X32ClassName() const override { return QStringLiteral("TChannelBus"); }
    void Initialize() override;
};

class TChannelMtx : public TGenericChannel {
public:
    TChannelMtx(TX32Object* parent, const QString& addressPart, int id);
    QString X32ClassName() const override { return QStringLiteral("TChannelMtx"); }
    void Initialize() override;
};

class TChannelMainStereo : public TGenericChannel {
public:
    TChannelMainStereo(TX32Object* parent, const QString& addressPart, int id);
    QString X32ClassName() const override { return QStringLiteral("TChannelMainStereo"); }
    void Initialize() override;
};

class TChannelMainMono : public TGenericChannel {
public:
    TChannelMainMono(TX32Object* parent, const QString& addressPart, int id);
    QString X32ClassName() const override { return QStringLiteral("TChannelMainMono"); }
    void Initialize() override;
};

// The 72 channels of the root, owned, in ID order.
class TChannelList {
public:
    TChannelList() = default;
    TChannelList(const TChannelList&) = delete;
    TChannelList& operator=(const TChannelList&) = delete;
    ~TChannelList();

    void Add(TGenericChannel* channel) { FItems.push_back(channel); }
    int Count() const { return int(FItems.size()); }
    TGenericChannel* Item(int index) const { return FItems[size_t(index)]; }
    // The channel of a full address ("/ch/01/…", "/main/st/…") and the rest after it; nil when
    // the address names no channel.
    TGenericChannel* ChannelOf(const QString& address, QString& rest) const;
    TX32Object* GetObject(const QString& address) const;
    bool SetValue(const QString& address, const TOSCMessage& message) const;

private:
    std::vector<TGenericChannel*> FItems;
};

} // namespace Remote
