// The console's level meters: 25 named lists of linear levels (1.0 is 0 dB), grouped into the 16
// numbered meter pages of the protocol, packed into the little-endian blobs that "/meters"
// subscriptions push, and filled from the blobs a console sends when the program mirrors one.
//
// Nothing in the program measures levels: a served page carries the values last received, or
// zeros. Main thread only, like the tree. Received blobs are checked against their length;
// subscriptions are checked when they are registered, and SubscriptionGetBlob answers nothing
// (0 values) for a page or parameters it cannot serve.
#pragma once

#include "Remote/X32Object.h"

#include <QByteArray>
#include <functional>
#include <memory>
#include <vector>

namespace Remote {

class TMeterItemFloat {
public:
    float Value() const { return FValue; }
    // Runs DoChange when the value moves by more than the single-precision tolerance.
    void SetValue(float value);
    double DisplayValue() const;
    // Stores 10^(dB/20) without DoChange.
    void SetDisplayValue(double dB);
    virtual ~TMeterItemFloat() = default;
    virtual void DoChange();

    std::function<void(TMeterItemFloat*)> OnChange;

private:
    float FValue = 0;
};

// Owns its items.
class TMeterList {
public:
    void SetCount(int count);
    int Count() const { return int(FItems.size()); }
    TMeterItemFloat* Item(int index) const { return FItems.at(size_t(index)).get(); }

private:
    std::vector<std::unique_ptr<TMeterItemFloat>> FItems;
};

// One numbered page: references to items of the meter lists, in order.
class TMeterPage : public TX32Object {
public:
    using TX32Object::TX32Object;
    QString X32ClassName() const override { return QStringLiteral("TMeterPage"); }

    int Count() const { return int(FMeters.size()); }
    void Add(const TMeterList& range);
    TOSCValue GetValueAt(int index) const;
    // Raises EListError for an index outside the page.
    TMeterItemFloat* GetMeterItem(int index) const;
    // The page's values as little-endian floats, without a count; empty below the page.
    TOSCValue GetValue(const QString& address) override;
    TOSCValueType GetValueType(const QString&) override { return oscBlob; }
    virtual void DoChange();

    std::function<void(TMeterPage*)> OnChange;

private:
    std::vector<TMeterItemFloat*> FMeters;   // not owned
};

class TX32Meters : public TX32Object {
public:
    static constexpr int PageCount = 16;

    TX32Meters(TX32Object* parent, const QString& addressPart);
    ~TX32Meters() override;
    QString X32ClassName() const override { return QStringLiteral("TX32Meters"); }

    // The page whose number text equals id exactly ("07" finds nothing), nil when none.
    TMeterPage* PageWithMeterID(const QString& id) const;
    // Raises EListError outside 0..15.
    TMeterPage* GetPage(int index) const;
    // Appends a page's values to blob; returns their number in 32-bit units. A page id that is
    // no integer, or page-5 parameters outside 0..3, give nothing.
    int SubscriptionGetBlob(const QString& meterPageID, int param1, int param2, QByteArray& blob) const;
    // Stores a meter blob from a console (content: count, then the values). False and a log
    // line when it does not fit its page.
    bool ReceiveBlob(const QString& address, int param1, int param2, const QByteArray& content);

    TMeterList& Input() { return FInput; }
    TMeterList& AuxReturns() { return FAuxReturns; }
    TMeterList& StFxReturns() { return FStFxReturns; }
    TMeterList& BusMasters() { return FBusMasters; }
    TMeterList& Matrixes() { return FMatrixes; }
    TMeterList& MainLR() { return FMainLR; }
    TMeterList& MonoMC() { return FMonoMC; }
    TMeterList& GroupDCA() { return FGroupDCA; }
    TMeterList& MixBus() { return FMixBus; }
    TMeterList& Meters15() { return FMeters15; }

private:
    // The 27 items of page 5 for the parameters (nil entries are the two fillers after the
    // matrices); empty for parameters outside 0..3.
    std::vector<TMeterItemFloat*> Page5Items(int param1, int param2) const;

    std::vector<TMeterPage*> FPages;
    TMeterList FInput, FAuxReturns, FStFxReturns, FBusMasters, FMatrixes, FGateGainReductions,
        FDynamicGainReduction, FMainLR, FMonoMC, FBusMasterDynamicGainReduction, FMatrixDynamicGainReduction,
        FMainLRDynamicGainReduction, FMonoMCDynamicGainReduction, FAuxSends, FOutputs, FP16UltranetOutputs,
        FDigitalAESEBUOut, FMonitorOutputs, FGroupDCA, FMixBus, FMeters10, FMonitor, FRecorder, FMeters14,
        FMeters15;
};

} // namespace Remote
